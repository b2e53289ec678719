"""Tests of the simulated host itself: the log it keeps, its faults and hooks,
its clock, loading, placement and zones. Every other test leans on these."""
import math
import operator

import pytest

import globals as g
import oal
import sound
import sound_positioning


def loaded(name="a.ogg"):
    handle = sound.sound()
    handle.load(name, False, isinstance(name, bytes))
    return handle


def test_log_records_new_calls_and_outside_writes_with_labels(host):
    handle = loaded()
    handle.position = 7
    slot = oal.EFXslot()
    effect = oal.reverb()
    effect.density = 0.5
    slot.set_effect(effect)
    handle.slot = slot
    handle.player.add_effect(slot)
    handle.player.rolloff = 0.05
    handle.play_looped()
    g.get_reverb_at(1, 2.5, 3)
    sound_positioning.position_sound_custom_3d(handle, 0, 0, 0, 4, 2, 0, 3, 3, 0, 0)
    assert host.log == [
        ("new", "sound1"),
        ("call", "sound1", "load", ("a.ogg", False, False)),
        ("new", "player1"),
        ("set", "sound1", "position", 7),
        ("new", "slot1"),
        ("new", "reverb1"),
        ("set", "reverb1", "density", 0.5),
        ("call", "slot1", "set_effect", ("reverb1",)),
        ("set", "sound1", "slot", "slot1"),
        ("call", "player1", "add_effect", ("slot1",)),
        ("set", "player1", "rolloff", 0.05),
        ("call", "sound1", "play_looped", ()),
        ("call", "g", "get_reverb_at", (1, 2.5, 3)),
        ("call", "sound_positioning", "position_sound_custom_3d",
         ("sound1", 0, 0, 0, 4, 2, 0, 3, 3, 0, 0)),
    ]
    # The objects themselves hold objects, not labels.
    assert handle.slot is slot and slot.effect is effect
    assert handle.player.effects == [slot]
    assert host.calls("play_looped") == [("call", "sound1", "play_looped", ())]
    assert len(host.calls()) == 6


def test_labels_count_per_kind_and_only_host_objects_have_one(host):
    made = [sound.sound(), sound.sound(), oal.echo(), oal.EAXreverb(), oal.echo(), oal.EFXslot()]
    assert [host.label(obj) for obj in made] == [
        "sound1", "sound2", "echo1", "eaxreverb1", "echo2", "slot1"]
    plain = object()
    for value in (plain, None, 3, "sound1", g.me):
        assert host.label(value) is value
    host.reset()
    assert host.label(sound.sound()) == "sound1"


def test_host_own_writes_are_not_logged(host):
    handle = loaded()
    sound_positioning.position_sound_custom_3d(
        handle, 0, 0, 0, 0, -5, 0, 0, 3, 3, 5, 0, 0, 100, False)
    handle.close()
    assert [entry for entry in host.log if entry[0] == "set"] == []
    assert handle.pitch == 95.0 and handle.player is None


def test_fresh_sound_object_defaults(host):
    handle = sound.sound()
    assert vars(handle) == {"player": None, "source": None, "pan": 0.0, "volume": 0.0,
                            "pitch": 100.0, "position": 0, "slot": None, "effect": None}


@pytest.mark.parametrize("name, flag", [("a.ogg", False), (b"a.ogg", True)])
def test_load_and_close(host, name, flag):
    handle = sound.sound()
    handle.load(name, True, flag)
    assert handle.player is not None and handle.source
    assert host.log[-2:] == [("call", "sound1", "load", (name, True, flag)), ("new", "player1")]
    handle.close()
    assert handle.player is None and handle.source is None
    handle.close()  # a second close is harmless
    assert len(host.calls("close")) == 2


def test_unloadable_and_no_source(host):
    host.unloadable.add(b"bad.ogg")
    host.no_source.add("silent.ogg")
    bad = loaded(b"bad.ogg")
    assert bad.player is None and bad.source is None
    assert ("new", "player1") not in host.log
    assert host.calls("load") == [("call", "sound1", "load", (b"bad.ogg", False, True))]
    silent = loaded("silent.ogg")
    assert silent.player is not None and silent.source is None
    # Text and bytes names are different files.
    assert loaded("bad.ogg").player is not None


def test_playing_follows_clock_length_loop_and_stop(host):
    host.lengths["long.ogg"] = 2.5
    once, looped, long = loaded(), loaded(), loaded("long.ogg")
    assert not once.player.playing()  # loaded but not started
    once.play()
    looped.play_looped()
    long.play()
    host.tick(0.75)
    assert [s.player.playing() for s in (once, looped, long)] == [True, True, True]
    host.tick(0.25)  # exactly the default length of 1.0 has passed
    assert host.clock == 1.0
    assert [s.player.playing() for s in (once, looped, long)] == [False, True, True]
    host.tick(100)
    assert [s.player.playing() for s in (once, looped, long)] == [False, True, False]
    looped.stop()
    assert looped.player.playing() is False
    once.play()  # a restart counts from now
    assert once.player.playing() is True
    unloaded = sound.sound()
    unloaded.play()  # playing an unloaded object does nothing
    assert unloaded.player is None


def test_playing_override_returns_the_very_object(host):
    handle = loaded()
    marker = object()
    host.playing_override = marker
    assert handle.player.playing() is marker
    host.playing_override = 0
    handle.play_looped()
    assert handle.player.playing() == 0


def prepared_call(member):
    """Host objects made beforehand, and one call of ``member`` on them:
    returns (run, owner, args) with owner None for module functions and
    constructors."""
    handle = loaded()
    player, slot = handle.player, oal.EFXslot()
    point = (0, 1.5, 2)
    placement = (handle, 0, 0, 0, 1, 2, 0, 3, 3, 0, 0)
    methods = {
        "load": (handle, ("b.ogg", False, False)),
        "close": (handle, ()),
        "play": (handle, ()),
        "play_looped": (handle, ()),
        "stop": (handle, ()),
        "playing": (player, ()),
        "add_effect": (player, (slot,)),
        "set_effect": (slot, (None,)),
    }
    if member in methods:
        owner, args = methods[member]
        return (lambda: getattr(owner, member)(*args)), owner, args
    if member in CONSTRUCTORS:
        module = sound if member == "sound" else oal
        return getattr(module, member), None, ()
    if member == "position_sound_custom_3d":
        return (lambda: sound_positioning.position_sound_custom_3d(*placement)), None, placement
    return (lambda: getattr(g, member)(*point)), None, point


MEMBERS = ["sound", "load", "close", "play", "play_looped", "stop", "playing",
           "add_effect", "set_effect", "position_sound_custom_3d", "get_reverb_at",
           "get_echo_at", "get_eaxreverb_at", "EFXslot", "reverb", "echo", "EAXreverb"]
CONSTRUCTORS = {"sound", "EFXslot", "reverb", "echo", "EAXreverb"}
MODULE_LABELS = {"position_sound_custom_3d": "sound_positioning", "get_reverb_at": "g",
                 "get_echo_at": "g", "get_eaxreverb_at": "g"}


@pytest.mark.parametrize("member", MEMBERS)
@pytest.mark.parametrize("fault", [KeyError, RuntimeError("boom")])
def test_fault_raises_after_recording(host, member, fault):
    run, owner, args = prepared_call(member)
    before = len(host.log)
    host.faults[member] = fault
    with pytest.raises(KeyError if fault is KeyError else RuntimeError):
        run()
    if member in CONSTRUCTORS:
        # A constructor that fails makes nothing, so there is nothing to log.
        assert host.log[before:] == []
    else:
        where = host.label(owner) if owner is not None else MODULE_LABELS[member]
        assert host.log[before:] == [("call", where, member, tuple(map(host.label, args)))]
    del host.faults[member]
    run()
    assert len(host.log) > before + (member not in CONSTRUCTORS)


@pytest.mark.parametrize("member", MEMBERS)
def test_fault_acts_with_recording_off(host, member):
    run, _, _ = prepared_call(member)
    host.recording = False
    before = len(host.log)
    host.faults[member] = LookupError
    with pytest.raises(LookupError):
        run()
    del host.faults[member]
    run()
    assert len(host.log) == before


@pytest.mark.parametrize("recording", [True, False], ids=["recording", "quiet"])
@pytest.mark.parametrize("member", MEMBERS)
def test_hook_gets_the_call_arguments(host, member, recording):
    run, owner, args = prepared_call(member)
    host.recording = recording
    seen = []
    host.hooks[member] = lambda *got: seen.append(got)
    run()
    expected = args if owner is None else (owner, *args)
    assert len(seen) == 1 and len(seen[0]) == len(expected)
    # Host objects reach the hook as the objects themselves, not as labels.
    assert all(got is want for got, want in zip(seen[0], expected))


def test_fault_stops_the_member_before_its_work(host):
    handle = loaded()
    host.faults["close"] = OSError
    with pytest.raises(OSError):
        handle.close()
    assert handle.player is not None
    host.faults["load"] = OSError
    fresh = sound.sound()
    with pytest.raises(OSError):
        fresh.load("a.ogg", False, False)
    assert fresh.player is None and ("new", "player2") not in host.log
    host.faults["sound"] = MemoryError
    with pytest.raises(MemoryError):
        sound.sound()
    del host.faults["sound"]
    assert host.label(sound.sound()) == "sound3"  # the failed one used no label


def test_hook_runs_before_work_and_may_reenter(host):
    handle = loaded()
    states = []

    def on_close(obj):
        states.append(obj.player is not None)
        g.get_echo_at(9, 9, 9)  # a call from inside the hook is logged in its place

    host.hooks["close"] = on_close
    handle.close()
    assert states == [True] and handle.player is None
    assert [entry[2] for entry in host.calls()][-2:] == ["close", "get_echo_at"]

    def refuse(*args):
        raise ValueError("hook")

    host.hooks["load"] = refuse
    with pytest.raises(ValueError):
        handle.load("a.ogg", False, False)
    assert handle.player is None


def test_recording_off_keeps_behaviour_and_logs_nothing(host):
    host.recording = False
    handle = loaded()
    handle.pan = 3
    handle.play()
    sound_positioning.position_sound_custom_3d(handle, 0, 0, 0, 2, 2, 0, 3, 1, 0, 0)
    assert host.log == [] and handle.player.playing() and handle.pan == 6.0
    host.recording = True
    assert host.label(handle) == "sound1" and host.label(handle.player) == "player1"


def one_of_each_kind():
    handle = loaded()
    return [handle, handle.player, oal.EFXslot(), oal.reverb(), oal.echo(), oal.EAXreverb()]


def test_recording_off_leaves_host_objects_plain(host):
    objects = one_of_each_kind()
    for round in range(2):  # off and on again, twice
        host.recording = False
        host.recording = False  # setting the same value again changes nothing
        for obj in objects:
            cls = type(obj)
            assert cls.__setattr__ is object.__setattr__
            assert cls.__getattribute__ is object.__getattribute__
            assert not hasattr(cls, "__getattr__")
            obj.marker = round
        before = len(host.log)
        assert [obj.marker for obj in objects] == [round] * len(objects)
        host.recording = True
        assert host.log[before:] == []
        for obj in objects:
            obj.marker = -round
        assert host.log[before:] == [("set", host.label(obj), "marker", -round) for obj in objects]
    # Labels stay out of the attribute dictionaries.
    assert [sorted(vars(obj)) for obj in objects[2:]] == [["effect", "marker"], ["marker"], ["marker"], ["marker"]]


def test_watching_writes_reports_outside_writes_only(host):
    host.recording = False
    handle = loaded()
    player = handle.player
    seen = []
    with host.watching_writes(lambda *write: seen.append(write)):
        handle.pan = 2
        player.alhrtf = True
        # The host's own writes: the placement, a load and the start.
        sound_positioning.position_sound_custom_3d(handle, 0, 0, 0, 1, 2, 0, 3, 3, 0, 0)
        handle.load("b.ogg", False, False)
        handle.play()
        # A built-in hook has no frame of its own; its write still comes from outside.
        host.hooks["close"] = operator.methodcaller("__setattr__", "volume", -5)
        handle.close()
    assert seen == [(handle, "pan", 2), (player, "alhrtf", True), (handle, "volume", -5)]
    assert host.log == [] and handle.volume == -5 and handle.player is None
    assert type(handle).__setattr__ is object.__setattr__


@pytest.mark.parametrize("args, pan, volume", [
    ((0, 0, 0, 10, 2, 0, 3, 3, 0, 0), 30.0, -30.0),
    ((10, 0, 0, 8, 2, 0, 3, 3, 0, 0), -6.0, -6.0),
    ((5, 0, 0, 5, 2, 0, 3, 3, 10, -4), 10.0, -4.0),     # inside the range
    ((0, 0, 0, 7.5, 2, 0, 0, 0, 1, 2), 1.0, 2.0),       # zero steps
    ((0, 0, 0, 10 ** 400, 2, 0, 0, 0, 0, 0), 0.0, 0.0),  # huge int, zero steps
    ((0.5, 0, 0, 2, 2, 0, 2, 1.5, 0, 0), 3.0, -2.25),   # ints and floats mixed
])
def test_line_placement(host, args, pan, volume):
    handle = loaded()
    sound_positioning.position_sound_custom_3d(handle, *args)
    assert (handle.pan, handle.volume, handle.pitch) == (pan, volume, 100.0)


@pytest.mark.parametrize("source, rotation, pan, volume, pitch", [
    ((10, 0, 0), 0, 30.0, -30.0, 100.0),      # to the right, beside: not behind
    ((-3, 4, 0), 0, -9.0, -15.0, 100.0),      # ahead-left, distance 5
    ((0, -5, 0), 0, 0.0, -15.0, 95.0),        # behind
    ((10, 0, 0), 90, 0.0, -30.0, 100.0),      # facing east, straight ahead
    ((0, 10, 0), 90, -30.0, -30.0, 100.0),    # facing east, north is left
    ((0, 10, 0), 180, 0.0, -30.0, 95.0),      # facing south, north is behind
    ((0, 0, 4), 0, 0.0, -12.0, 100.0),        # above
    ((10, 0, 0), -270, 0.0, -30.0, 100.0),    # a negative turn is taken modulo 360
])
def test_space_placement(host, source, rotation, pan, volume, pitch):
    handle = loaded()
    sound_positioning.position_sound_custom_3d(
        handle, 0, 0, 0, *source, rotation, 3, 3, 5, 0, 0, 100, False)
    assert (handle.pan, handle.volume, handle.pitch) == (pan, volume, pitch)


def test_space_placement_never_fails_on_odd_numbers(host):
    handle = loaded()
    for args in [(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, False),
                 (1, 2.0, 3, 10 ** 400, -(10 ** 400), 0.5, 45, 0, 0, 0, 1, 2, 3, False),
                 (0, 0, 0, 1, 1, 1, math.inf, 3, 3, 5, 0, 0, 100, False),
                 (0, 0, 0, 1e300, 1e300, 1e300, 30.5, 3, 3, 5, 0, 0, 100, False)]:
        sound_positioning.position_sound_custom_3d(handle, *args)
    assert handle.pitch == 100.0 and handle.volume == -math.inf
    with pytest.raises(TypeError):
        sound_positioning.position_sound_custom_3d(handle, 1, 2)


REVERB = ["density", "diffusion", "gain", "gainhf", "decay_time", "hfratio",
          "reflections_gain", "reflections_delay", "late_reverb_gain",
          "late_reverb_delay", "air_absorption_gainhf", "room_rolloff_factor"]
ECHO = ["delay", "LRdelay", "damping", "feedback", "spread"]
EAXREVERB = ["density", "diffusion", "gain", "gainhf", "gainlf", "decay_time",
             "decay_hfratio", "decay_lfratio", "reflections_gain", "reflections_delay",
             "reflections_pan", "late_reverb_gain", "late_reverb_delay", "late_reverb_pan",
             "echo_time", "echo_depth", "modulation_time", "modulation_depth",
             "air_absorption_gainhf", "hfreference", "lfreference", "room_rolloff_factor"]


@pytest.mark.parametrize("kind, names, override", [
    ("reverb", REVERB, "gain"), ("echo", ECHO, "damping"), ("eaxreverb", EAXREVERB, "late_reverb_pan")])
def test_zone_records_carry_every_value_of_their_kind(host, kind, names, override):
    record = host.add_zone(kind, (0, 1, 0, 1, 0, 1), **{override: 0.7})
    assert {name for name in vars(record) if name.startswith("_")} == {"_" + n for n in names}
    assert getattr(record, "_" + override) == 0.7
    plain = host.add_zone(kind, (2, 3, 2, 3, 2, 3))
    defaults = [getattr(plain, "_" + name) for name in names]
    # Distinct defaults make a value copied to the wrong property visible.
    assert len(set(defaults)) == len(defaults)
    with pytest.raises(TypeError):
        host.add_zone(kind, (0, 1, 0, 1, 0, 1), _gain=1)


def test_zone_look_ups(host):
    room = host.add_zone("reverb", (0, 10, 0, 10, 0, 3))
    inner = host.add_zone("reverb", (2, 4, 2, 4, 0, 1))
    cave = host.add_zone("echo", (0, 10, 0, 10, 0, 3))
    assert g.get_reverb_at(0, 10, 3) is room        # edges are inside
    assert g.get_reverb_at(3, 3, 0.5) is room       # the first zone that holds it
    assert g.get_reverb_at(10.5, 0, 0) is None
    assert g.get_echo_at(5, 5, 1) is cave
    assert g.get_eaxreverb_at(5, 5, 1) is None
    host.remove_zone(room)
    assert g.get_reverb_at(3, 3, 0.5) is inner
    assert g.get_reverb_at(0, 10, 3) is None
    assert [entry[3] for entry in host.calls("get_reverb_at")][:2] == [(0, 10, 3), (3, 3, 0.5)]
    host.reset()
    assert g.get_echo_at(5, 5, 1) is None


def test_reset_restores_the_world_in_place(host):
    log, faults = host.log, host.faults
    me = g.me
    g.me.x, g.me.y, g.me.z, g.aim = 4, 5, 6, 1.5
    g.me = object()
    host.recording = False
    host.faults["load"] = OSError
    host.hooks["play"] = print
    host.unloadable.add("x")
    host.no_source.add("y")
    host.lengths["z"] = 3
    host.tick(4)
    host.playing_override = True
    host.add_zone("echo", (0, 0, 0, 0, 0, 0))
    sound.sound()
    host.reset()
    assert host.log is log and host.faults is faults and log == [] and faults == {}
    assert (host.recording, host.clock, host.playing_override) == (True, 0.0, None)
    assert not (host.hooks or host.unloadable or host.no_source or host.lengths)
    assert g.me is me and (me.x, me.y, me.z, g.aim) == (0, 0, 0, 0)
    assert type(me.x) is int and g.get_echo_at(0, 0, 0) is None
    assert host.label(sound.sound()) == "sound1"


def test_oal_surface(host):
    assert oal.__all__ == ["EFXslot", "reverb", "echo", "EAXreverb"]
    effect = oal.echo()
    effect.anything = 1
    assert effect.anything == 1 and host.log[-1] == ("set", "echo1", "anything", 1)


def scene(host):
    host.reset()
    host.add_zone("reverb", (0, 5, 0, 5, 0, 5))
    handle = loaded()
    zone = g.get_reverb_at(1, 1, 1)
    handle.slot = oal.EFXslot()
    handle.effect = oal.reverb()
    handle.effect.gain = zone._gain
    handle.slot.set_effect(handle.effect)
    handle.player.add_effect(handle.slot)
    handle.play()
    host.tick(0.5)
    sound_positioning.position_sound_custom_3d(handle, 0, 0, 0, 3, 4, 0, 30, 3, 3, 5, 0, 0, 100, False)
    return list(host.log), (handle.pan, handle.volume, handle.pitch, handle.player.playing())


def test_same_sequence_gives_the_same_log(host):
    assert scene(host) == scene(host)
