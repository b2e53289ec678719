"""Stand-in for the game-state module: where the player is, and the world's
reverb, echo and EAX reverb zones (kept by ``_simhost.add_zone``)."""
import _simhost
from _simhost import _state, enter, faults, hooks, zone_at

_simhost.own_module(globals())


class Position:
    """The player's position; plain attributes, writes are not logged."""

    def __init__(self):
        self.x = 0
        self.y = 0
        self.z = 0

    def __repr__(self):
        return "Position(%r, %r, %r)" % (self.x, self.y, self.z)


# ``_simhost.reset()`` puts this very object back into ``me``, at the origin.
_home = Position()
me = _home
aim = 0


def get_reverb_at(x, y, z):
    if _state.recording or faults or hooks:
        enter("get_reverb_at", "g", (x, y, z))
    return zone_at("reverb", x, y, z)


def get_echo_at(x, y, z):
    if _state.recording or faults or hooks:
        enter("get_echo_at", "g", (x, y, z))
    return zone_at("echo", x, y, z)


def get_eaxreverb_at(x, y, z):
    if _state.recording or faults or hooks:
        enter("get_eaxreverb_at", "g", (x, y, z))
    return zone_at("eaxreverb", x, y, z)
