"""Stand-in for the game's audio module: sound objects and their players.

Nothing is heard: a player only knows when it was started and, from the
virtual clock of ``_simhost``, whether its file would still be playing.
Attribute reads and writes are plain ones on purpose, and every member skips
``enter`` while there is nothing to record, fault or hook, so that benchmarks
of the pool measure the pool and not this host.
"""
import _simhost
from _simhost import (HostObject, _state, begin_new, enter, faults, hooks, lengths,
                      made, no_source, unloadable)

_simhost.own_module(globals())
# ``_state`` holds the recording flag, the clock and the playing override.


class Player(HostObject):
    """What a sound object holds in ``player`` while a file is loaded."""

    # Playback state is kept in slots, out of the attribute dictionary, so
    # that vars(player) shows only what a game may touch.
    __slots__ = ("_length", "_start", "_looped")
    _simhost_prefix = "player"

    def __init__(self, length):
        self.rolloff = 1.0
        self.alhrtf = False
        self.stationary = False
        self.effects = []
        self._length = length
        self._start = None
        self._looped = False
        made(self)

    def playing(self):
        if _state.recording or faults or hooks:
            enter("playing", self, ())
        override = _state.playing_override
        if override is not None:
            return override
        start = self._start
        if start is None:
            return False
        return self._looped or _state.clock - start < self._length

    def add_effect(self, slot):
        if _state.recording or faults or hooks:
            enter("add_effect", self, (slot,))
        self.effects.append(slot)


class sound(HostObject):
    """A host sound object; ``player`` is None while nothing is loaded."""

    __slots__ = ()
    _simhost_prefix = "sound"

    def __init__(self):
        if faults or hooks:
            begin_new("sound")
        self.player = None
        self.source = None
        self.pan = 0.0
        self.volume = 0.0
        self.pitch = 100.0
        self.position = 0
        self.slot = None
        self.effect = None
        made(self)

    def load(self, filename, flag, is_bytes):
        if _state.recording or faults or hooks:
            enter("load", self, (filename, flag, is_bytes))
        # A file that cannot be opened leaves the object unloaded, as a
        # failed load of the real host does.
        if filename in unloadable:
            self.player = None
            self.source = None
            return
        self.player = Player(lengths.get(filename, 1.0))
        self.source = None if filename in no_source else True

    def close(self):
        if _state.recording or faults or hooks:
            enter("close", self, ())
        self.player = None
        self.source = None

    # Playing an unloaded object does nothing, like the real host; a player
    # a test put in by hand is left alone too.

    def play(self):
        if _state.recording or faults or hooks:
            enter("play", self, ())
        player = self.player
        if isinstance(player, Player):
            player._start = _state.clock
            player._looped = False

    def play_looped(self):
        if _state.recording or faults or hooks:
            enter("play_looped", self, ())
        player = self.player
        if isinstance(player, Player):
            player._start = _state.clock
            player._looped = True

    def stop(self):
        if _state.recording or faults or hooks:
            enter("stop", self, ())
        player = self.player
        if isinstance(player, Player):
            player._start = None
