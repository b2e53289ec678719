"""Stationary playback: play_stationary and play_stationary_extended."""
import math
import sys

import pytest

from helpers import Recorder, args_of, clear_log, finished_item, host_module, sets, starts

NAN = float("nan")

NO_ZONE_LOOKUPS = [
    ("call", "g", "get_reverb_at", (1, 2, 3)),
    ("call", "g", "get_reverb_at", (1, 2, 3)),
    ("call", "g", "get_echo_at", (1, 2, 3)),
    ("call", "g", "get_echo_at", (1, 2, 3)),
    ("call", "g", "get_eaxreverb_at", (1, 2, 3)),
    ("call", "g", "get_eaxreverb_at", (1, 2, 3)),
]


def test_play_stationary_main_path(mod, host):
    me = host_module("globals").me
    me.x, me.y, me.z = 1, 2, 3
    pool = mod.SoundPool()
    s = pool.play_stationary("step.ogg")

    assert host.log == [
        ("new", "sound1"),
        ("call", "sound1", "load", ("step.ogg", False, False)),
        ("new", "player1"),
        ("set", "sound1", "pitch", 100),
    ] + NO_ZONE_LOOKUPS + [
        ("set", "player1", "stationary", True),
        ("call", "sound1", "play", ()),
    ]
    assert type(s) is mod.SoundPoolItem
    assert len(pool.items) == 1 and pool.items[0] is s
    assert pool.clean_frequency == 7
    assert type(s.handle.pitch) is int
    assert (s.filename, s.looping, s.start_offset, s.start_pan, s.start_volume,
            s.start_pitch, s.persistent, s.stationary, s.is_3d, s.paused) == (
        "step.ogg", False, 0, 0, 0, 100, False, True, False, False)
    # The pool's own steps are not handed to a stationary item.
    assert (s.pan_step, s.volume_step, s.behind_pitch_decrease) == (3, 3, 5)
    assert not hasattr(s, "alhrtf")


def test_play_stationary_forwards_to_the_extended_form_by_name(mod, host):
    pool = mod.SoundPool()
    result = object()
    pool.play_stationary_extended = Recorder(result)
    assert pool.play_stationary("a.ogg", True, "keep") is result
    [(args, kwargs)] = pool.play_stationary_extended.calls
    assert args == ("a.ogg", True, 0, 0, 0, 100)
    assert [type(a) for a in args[2:]] == [int] * 4
    assert kwargs == {"persistent": "keep"}
    assert host.log == []


def test_play_stationary_looped_and_persistent(mod, host):
    pool = mod.SoundPool()
    s = pool.play_stationary("a.ogg", True, True)
    assert starts(host) == [("sound1", "play_looped")]
    assert s.looping is True and s.persistent is True


@pytest.mark.parametrize("looping, member", [
    (True, "play_looped"),
    (1, "play_looped"),
    (1.0, "play_looped"),
    (False, "play"),
    (0, "play"),
    (2, "play"),
    ("yes", "play"),
    (None, "play"),
])
def test_looping_is_an_equality_with_true(mod, host, looping, member):
    pool = mod.SoundPool()
    s = pool.play_stationary_extended("a.ogg", looping, 0, 0, 0, 100)
    assert starts(host) == [("sound1", member)]
    assert s.looping is looping


@pytest.mark.parametrize("values, written", [
    (dict(), [("pitch", 100)]),
    (dict(offset=5), [("position", 5), ("pitch", 100)]),
    (dict(offset=0.5), [("position", 0.5), ("pitch", 100)]),
    (dict(offset=-3), [("pitch", 100)]),
    (dict(start_pan=-2), [("pan", -2), ("pitch", 100)]),
    (dict(start_pan=0.0), [("pitch", 100)]),
    (dict(start_pan=-0.0), [("pitch", 100)]),
    (dict(start_volume=-0.5), [("volume", -0.5), ("pitch", 100)]),
    (dict(start_volume=-0.0), [("pitch", 100)]),
    (dict(start_volume=3), [("pitch", 100)]),
    (dict(start_pitch=80.5), [("pitch", 80.5)]),
    (dict(offset=2, start_pan=1, start_volume=-1, start_pitch=90),
     [("position", 2), ("pan", 1), ("volume", -1), ("pitch", 90)]),
])
def test_start_values_written_only_under_their_conditions(mod, host, values, written):
    args = dict(offset=0, start_pan=0, start_volume=0, start_pitch=100)
    args.update(values)
    pool = mod.SoundPool()
    s = pool.play_stationary_extended("a.ogg", False, args["offset"], args["start_pan"],
                                      args["start_volume"], args["start_pitch"])
    assert sets(host, "sound1") == written
    assert s.start_offset == args["offset"]
    # Written values are the very objects handed in.
    for attr, value in written:
        assert getattr(s.handle, attr) is args[{"position": "offset"}.get(attr, "start_" + attr)]


def test_nan_start_pan_is_written(mod, host):
    pool = mod.SoundPool()
    s = pool.play_stationary_extended("a.ogg", False, 0, NAN, 0, 100)
    [(attr, value), pitch] = sets(host, "sound1")
    assert attr == "pan" and math.isnan(value)
    assert s.handle.pan is NAN
    assert pitch == ("pitch", 100)


def test_memory_flag_changes_nothing(mod, host):
    logs = []
    for memory in (False, True):
        host.reset()
        pool = mod.SoundPool()
        pool.play_stationary_extended("a.ogg", True, 3, 1, -1, 90, memory)
        logs.append(list(host.log))
    assert logs[0] == logs[1]
    assert args_of(host, "load") == [("a.ogg", False, False)]


class Blob(bytes):
    pass


@pytest.mark.parametrize("data", [b"RIFF....", Blob(b"RIFF....")], ids=["bytes", "bytes-subtype"])
def test_bytes_data_loads_with_flag_and_skips_housekeeping(mod, host, data):
    pool = mod.SoundPool()
    done = finished_item(pool, host)
    pool.clean_frequency = 1
    clear_log(host)

    first = pool.play_stationary(data)
    assert args_of(host, "load") == [(data, False, True)]
    assert args_of(host, "load")[0][0] is data
    assert pool.clean_frequency == 0
    second = pool.play_stationary(data)
    assert pool.clean_frequency == -1

    # The finished item was neither asked nor closed, and stays.
    assert pool.items == [done, first, second]
    assert host.calls("playing") == [] and host.calls("close") == []


def test_text_name_with_countdown_due_runs_housekeeping_first(mod, host):
    pool = mod.SoundPool()
    done = finished_item(pool, host)
    pool.clean_frequency = 1
    s = pool.play_stationary("b.ogg")
    assert pool.items == [s]
    assert pool.clean_frequency == 8
    log = host.log
    assert log.index(("call", "sound1", "close", ())) < log.index(("new", "sound2"))
    assert done.handle.player is None


def test_eighth_play_runs_housekeeping_before_building_its_item(mod, host):
    pool = mod.SoundPool()
    first = finished_item(pool, host)
    others = [pool.play_stationary("n%d.ogg" % n) for n in range(2, 8)]
    assert pool.items == [first] + others
    assert pool.clean_frequency == 1
    assert host.calls("close") == []

    eighth = pool.play_stationary("n8.ogg")
    log = host.log
    assert log.index(("call", "sound1", "close", ())) < log.index(("new", "sound8"))
    assert pool.items == others + [eighth]
    assert pool.clean_frequency == 8


def _fault_load(host):
    host.faults["load"] = RuntimeError("cannot open")


def _interrupt_load(host):
    host.faults["load"] = KeyboardInterrupt


@pytest.mark.parametrize("refuse", [
    _fault_load,
    _interrupt_load,
    lambda host: host.unloadable.add("bad.ogg"),
    lambda host: host.no_source.add("bad.ogg"),
], ids=["load-raises", "load-interrupted", "no-player", "no-source"])
def test_failed_load_returns_minus_one_silently(mod, host, capsys, refuse):
    pool = mod.SoundPool()
    kept = pool.play_stationary("good.ogg")
    clear_log(host)
    refuse(host)
    try:
        result = pool.play_stationary_extended("bad.ogg", True, 4, 1, -1, 90)
    except BaseException as exc:  # an escaped interrupt must fail the test, not the run
        pytest.fail("the load failure escaped: %r" % (exc,))

    assert result == -1 and type(result) is int
    assert pool.items == [kept]
    assert pool.clean_frequency == 6
    # The item was reset (its host sound object closed, a fresh one made) and
    # nothing past the load happened.
    assert ("call", "sound2", "close", ()) in host.log
    assert ("new", "sound3") in host.log
    assert sets(host, "sound2") == []
    assert starts(host) == []
    assert host.calls("get_reverb_at") == []
    assert capsys.readouterr() == ("", "")


def test_reset_failing_after_a_failed_load_propagates(mod, host):
    pool = mod.SoundPool()
    host.unloadable.add("bad.ogg")
    host.faults["close"] = OSError("stuck")
    with pytest.raises(OSError, match="stuck"):
        pool.play_stationary("bad.ogg")
    # The reset inside the guard failed, was swallowed, and the one after it
    # failed again.
    assert host.calls("close") == [("call", "sound1", "close", ())] * 2
    assert pool.items == []
    assert pool.clean_frequency == 7


@pytest.mark.parametrize("play", [
    lambda pool: pool.play_stationary("bad.ogg"),
    lambda pool: pool.play_1d("bad.ogg", 0, 0, False),
    lambda pool: pool.play_2d("bad.ogg", 0, 0, 0, 0, False),
], ids=["stationary", "1d", "2d"])
def test_discarded_load_error_is_not_the_context_of_a_later_one(mod, host, play):
    # The load's error is gone once the guard has turned it into a failure:
    # the reset after it runs with no exception being handled.
    seen = []
    host.faults["load"] = RuntimeError("cannot open")
    host.hooks["close"] = lambda *args: seen.append(sys.exc_info()[1])
    pool = mod.SoundPool()
    assert play(pool) == -1
    assert seen == [None]
    host.faults["close"] = OSError("stuck")
    with pytest.raises(OSError, match="stuck") as caught:
        play(pool)
    assert caught.value.__context__ is None


def _raise(error):
    def fail(*args, **kwargs):
        raise error
    return fail


def _fault(member, error):
    return lambda pool, host: host.faults.__setitem__(member, error)


def _failing_housekeeping(pool, host):
    pool.clean_frequency = 1
    pool.clean_unused = _raise(LookupError("clean"))


@pytest.mark.parametrize("arrange, error, countdown, loaded", [
    (_fault("play", RuntimeError("play")), RuntimeError, 7, True),
    (_fault("get_echo_at", ValueError("zone")), ValueError, 7, True),
    (_fault("sound", MemoryError("sound")), MemoryError, 7, False),
    (_failing_housekeeping, LookupError, 0, False),
], ids=["play", "zone-lookup", "sound-object", "housekeeping"])
def test_failures_outside_the_guard_propagate_and_leave_state(mod, host, arrange, error,
                                                              countdown, loaded):
    pool = mod.SoundPool()
    items = pool.items
    arrange(pool, host)
    with pytest.raises(error):
        pool.play_stationary("a.ogg")
    assert pool.items is items and items == []
    assert pool.clean_frequency == countdown
    # Nothing is undone: a loaded host sound object is not closed.
    assert host.calls("close") == []
    assert bool(host.calls("load")) is loaded


def test_missing_game_state_module_raises_name_error_after_load(mod, host):
    pool = mod.SoundPool()
    del mod.g
    with pytest.raises(NameError, match="name 'g' is not defined"):
        pool.play_stationary("a.ogg")
    assert args_of(host, "load") == [("a.ogg", False, False)]
    assert sets(host, "sound1") == [("pitch", 100)]
    assert pool.items == []
