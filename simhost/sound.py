"""Stand-in for the game's audio module: sound objects and their players.

Nothing is heard: a player only knows when it was started and, from the
virtual clock of ``_simhost``, whether its file would still be playing.
Attribute reads are plain instance-dictionary reads on purpose, so that
benchmarks of the pool measure the pool and not this host.
"""
import _simhost
from _simhost import HostObject, enter

_set = object.__setattr__


class Player(HostObject):
    """What a sound object holds in ``player`` while a file is loaded."""

    # Playback state is kept in slots, out of the attribute dictionary, so
    # that vars(player) shows only what a game may touch.
    __slots__ = ("_length", "_start", "_looped")

    def __init__(self, length):
        _set(self, "rolloff", 1.0)
        _set(self, "alhrtf", False)
        _set(self, "stationary", False)
        _set(self, "effects", [])
        _set(self, "_length", length)
        _set(self, "_start", None)
        _set(self, "_looped", False)
        _simhost.made(self, "player")

    def playing(self):
        enter("playing", self, ())
        if _simhost.playing_override is not None:
            return _simhost.playing_override
        start = self._start
        if start is None:
            return False
        return self._looped or _simhost.clock - start < self._length

    def add_effect(self, slot):
        enter("add_effect", self, (slot,))
        self.effects.append(slot)


class sound(HostObject):
    """A host sound object; ``player`` is None while nothing is loaded."""

    __slots__ = ()

    def __init__(self):
        _simhost.begin_new("sound")
        _set(self, "player", None)
        _set(self, "source", None)
        _set(self, "pan", 0.0)
        _set(self, "volume", 0.0)
        _set(self, "pitch", 100.0)
        _set(self, "position", 0)
        _set(self, "slot", None)
        _set(self, "effect", None)
        _simhost.made(self, "sound")

    def load(self, filename, flag, is_bytes):
        enter("load", self, (filename, flag, is_bytes))
        # A file that cannot be opened leaves the object unloaded, as a
        # failed load of the real host does.
        if filename in _simhost.unloadable:
            _set(self, "player", None)
            _set(self, "source", None)
            return
        _set(self, "player", Player(_simhost.lengths.get(filename, 1.0)))
        _set(self, "source", None if filename in _simhost.no_source else True)

    def close(self):
        enter("close", self, ())
        _set(self, "player", None)
        _set(self, "source", None)

    def play(self):
        enter("play", self, ())
        self._start_player(False)

    def play_looped(self):
        enter("play_looped", self, ())
        self._start_player(True)

    def stop(self):
        enter("stop", self, ())
        player = self.player
        if isinstance(player, Player):
            _set(player, "_start", None)

    def _start_player(self, looped):
        # Playing an unloaded object does nothing, like the real host; a
        # player a test put in by hand is left alone too.
        player = self.player
        if isinstance(player, Player):
            _set(player, "_start", _simhost.clock)
            _set(player, "_looped", looped)
