"""Stand-in for the game's effects module: effect slots and effect objects.

Effects take any attribute write (each one logged) and do nothing with it."""
import _simhost
from _simhost import HostObject, _state, begin_new, enter, faults, hooks, made

__all__ = ["EFXslot", "reverb", "echo", "EAXreverb"]

_simhost.own_module(globals())


class EFXslot(HostObject):
    """An effect slot; ``effect`` is what ``set_effect`` last loaded."""

    __slots__ = ()
    _simhost_prefix = "slot"

    def __init__(self):
        if faults or hooks:
            begin_new("EFXslot")
        self.effect = None
        made(self)

    def set_effect(self, effect):
        if _state.recording or faults or hooks:
            enter("set_effect", self, (effect,))
        self.effect = effect


class _Effect(HostObject):
    # Subclasses name their constructor member and their label prefix.
    __slots__ = ()
    member = None

    def __init__(self):
        if faults or hooks:
            begin_new(self.member)
        made(self)


class reverb(_Effect):
    __slots__ = ()
    member, _simhost_prefix = "reverb", "reverb"


class echo(_Effect):
    __slots__ = ()
    member, _simhost_prefix = "echo", "echo"


class EAXreverb(_Effect):
    __slots__ = ()
    member, _simhost_prefix = "EAXreverb", "eaxreverb"
