"""Stand-in for the game's effects module: effect slots and effect objects.

Effects take any attribute write (each one logged) and do nothing with it."""
import _simhost
from _simhost import HostObject, enter

__all__ = ["EFXslot", "reverb", "echo", "EAXreverb"]

_set = object.__setattr__


class EFXslot(HostObject):
    """An effect slot; ``effect`` is what ``set_effect`` last loaded."""

    __slots__ = ()

    def __init__(self):
        _simhost.begin_new("EFXslot")
        _set(self, "effect", None)
        _simhost.made(self, "slot")

    def set_effect(self, effect):
        enter("set_effect", self, (effect,))
        _set(self, "effect", effect)


class _Effect(HostObject):
    # Subclasses name their constructor member and their label prefix.
    __slots__ = ()
    member = prefix = None

    def __init__(self):
        _simhost.begin_new(self.member)
        _simhost.made(self, self.prefix)


class reverb(_Effect):
    __slots__ = ()
    member, prefix = "reverb", "reverb"


class echo(_Effect):
    __slots__ = ()
    member, prefix = "echo", "echo"


class EAXreverb(_Effect):
    __slots__ = ()
    member, prefix = "EAXreverb", "eaxreverb"
