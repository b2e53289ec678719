"""Environment effects given to new stationary and three-dimensional sounds."""
import pytest

from helpers import args_of, calls_on, host_module, sets

REVERB = ["density", "diffusion", "gain", "gainhf", "decay_time", "hfratio",
          "reflections_gain", "reflections_delay", "late_reverb_gain",
          "late_reverb_delay", "air_absorption_gainhf", "room_rolloff_factor"]
ECHO = ["delay", "LRdelay", "damping", "feedback", "spread"]
EAXREVERB = ["density", "diffusion", "gain", "gainhf", "gainlf", "decay_time",
             "decay_hfratio", "decay_lfratio", "reflections_gain", "reflections_delay",
             "reflections_pan", "late_reverb_gain", "late_reverb_delay", "late_reverb_pan",
             "echo_time", "echo_depth", "modulation_time", "modulation_depth",
             "air_absorption_gainhf", "hfreference", "lfreference", "room_rolloff_factor"]
ROWS = {"reverb": REVERB, "echo": ECHO, "eaxreverb": EAXREVERB}
LOOKUP = {"reverb": "get_reverb_at", "echo": "get_echo_at", "eaxreverb": "get_eaxreverb_at"}
KINDS = ["reverb", "echo", "eaxreverb"]

# Three-dimensional scene: the source, and the listener whose height is
# raised by an aim of 1.5 before the look-ups.
SOURCE = (10, 0, 0)
LISTENER = (0, 0, 0)
RAISED = (0, 0, 1.5)
STANDING = (5, 6, 7)  # the player's position for stationary plays


def box_around(point):
    x, y, z = point
    return (x - 0.5, x + 0.5, y - 0.5, y + 0.5, z - 0.5, z + 0.5)


def distinct_values(kind):
    """A fresh object per value, so that each copy is checked by identity."""
    return {name: ["%s-%s" % (kind, name)] for name in ROWS[kind]}


def play_3d(pool, name="a.ogg"):
    host_module("globals").aim = 1.5
    return pool.play_extended_3d(name, *LISTENER, *SOURCE, 0, 0, 0, 0, 0, 0, 0,
                                 False, 0, 0, 0, 100, False)


def play_stationary(pool, name="a.ogg"):
    me = host_module("globals").me
    me.x, me.y, me.z = STANDING
    return pool.play_stationary_extended(name, False, 0, 0, 0, 100)


@pytest.fixture(params=["stationary", "3d"])
def scene(request):
    """(play function, point where zones are put) for both entry points."""
    if request.param == "stationary":
        return play_stationary, STANDING
    return play_3d, SOURCE


def lookups(host, kind):
    return args_of(host, LOOKUP[kind])


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("where, expected", [
    (None, [SOURCE, RAISED]),
    (SOURCE, [SOURCE, SOURCE]),
    (RAISED, [SOURCE, RAISED, SOURCE, RAISED]),
], ids=["no-zone", "at-source", "at-listener"])
def test_lookup_calls_three_dimensional(mod, host, kind, where, expected):
    if where is not None:
        host.add_zone(kind, box_around(where))
    pool = mod.SoundPool()
    s = play_3d(pool)
    assert lookups(host, kind) == expected
    for other in KINDS:
        if other != kind:
            assert lookups(host, other) == [SOURCE, RAISED]
    assert len(args_of(host, "add_effect")) == (where is not None)
    assert s in pool.items


def test_lookup_calls_stationary_ask_the_same_point_twice(mod, host):
    host.add_zone("echo", box_around(STANDING))
    play_stationary(mod.SoundPool())
    for kind in KINDS:
        assert lookups(host, kind) == [STANDING, STANDING]
    assert calls_on(host, "player1", "add_effect") == [("add_effect", ("slot1",))]


def test_no_zones_anywhere_attach_nothing(mod, host, scene):
    play, _ = scene
    s = play(mod.SoundPool())
    assert sum(len(lookups(host, kind)) for kind in KINDS) == 6
    assert s.handle.slot is None and s.handle.effect is None
    assert host.calls("add_effect") == [] and host.calls("set_effect") == []
    assert not any(entry[0] == "new" and entry[1].startswith("slot") for entry in host.log)
    assert s.handle.player.effects == []


def test_unloaded_player_makes_no_lookup(mod, host):
    # The three-dimensional load is not checked, so an unloadable file
    # reaches the effects with its player None.
    host.unloadable.add("a.ogg")
    s = play_3d(mod.SoundPool())
    assert s.handle.player is None
    for kind in KINDS:
        assert lookups(host, kind) == []


def test_player_checked_again_before_each_kind(mod, host):
    """A host player gone during the reverb look-ups stops the other kinds."""
    loaded = []
    host.hooks["load"] = lambda snd, *args: loaded.append(snd)
    host.hooks["get_reverb_at"] = lambda *args: loaded[0].close()
    s = play_3d(mod.SoundPool())
    assert s.handle.player is None
    assert lookups(host, "reverb") == [SOURCE, RAISED]
    assert lookups(host, "echo") == [] and lookups(host, "eaxreverb") == []


def expected_block(kind, number, player="player1", sound="sound1"):
    """The log of one attached kind with all its values copied."""
    slot = "slot%d" % number
    effect = "%s1" % kind
    target = sound if kind == "echo" else effect
    values = distinct_values(kind)
    return [
        ("new", slot),
        ("set", sound, "slot", slot),
        ("new", effect),
        ("set", sound, "effect", effect),
    ] + [("set", target, name, values[name]) for name in ROWS[kind]] + [
        ("call", slot, "set_effect", (effect,)),
        ("call", player, "add_effect", (slot,)),
    ]


@pytest.mark.parametrize("kind", KINDS)
def test_values_copied_row_by_row(mod, host, scene, kind):
    play, point = scene
    zone = host.add_zone(kind, box_around(point), **distinct_values(kind))
    s = play(mod.SoundPool())

    log = host.log
    start = log.index(("new", "slot1"))
    assert log[start:start + len(ROWS[kind]) + 6] == expected_block(kind, 1)
    # Each value is the zone's very object.
    target = s.handle if kind == "echo" else s.handle.effect
    for name in ROWS[kind]:
        assert getattr(target, name) is getattr(zone, "_" + name)
    # The echo effect object itself is attached with no settings.
    if kind == "echo":
        assert sets(host, "echo1") == []
    assert s.handle.slot.effect is s.handle.effect
    assert s.handle.player.effects == [s.handle.slot]


def test_all_kinds_attached_in_order_last_one_named(mod, host, scene):
    play, point = scene
    for kind in KINDS:
        host.add_zone(kind, box_around(point), **distinct_values(kind))
    s = play(mod.SoundPool())

    log = host.log
    start = log.index(("new", "slot1"))
    reverb_block = expected_block("reverb", 1)
    echo_block = expected_block("echo", 2)
    eax_block = expected_block("eaxreverb", 3)
    # Each kind's look-ups come right before its block.
    got = [entry for entry in log[start:] if entry[0] != "call" or not entry[2].startswith("get_")]
    assert got[:len(reverb_block) + len(echo_block) + len(eax_block)] == (
        reverb_block + echo_block + eax_block)
    assert log.index(("call", "player1", "add_effect", ("slot1",))) < min(
        i for i, entry in enumerate(log) if entry[:3] == ("call", "g", "get_echo_at"))
    slots = [args[0] for args in args_of(host, "add_effect")]
    assert slots == ["slot1", "slot2", "slot3"]
    assert host.label(s.handle.slot) == "slot3"
    assert host.label(s.handle.effect) == "eaxreverb1"
    assert [host.label(slot) for slot in s.handle.player.effects] == slots


def test_reverb_and_echo_leave_slot_and_effect_of_echo(mod, host, scene):
    play, point = scene
    host.add_zone("reverb", box_around(point))
    host.add_zone("echo", box_around(point), **distinct_values("echo"))
    s = play(mod.SoundPool())
    assert host.label(s.handle.slot) == "slot2"
    assert host.label(s.handle.effect) == "echo1"
    assert [(name, getattr(s.handle, name)) for name in ECHO] == [
        (name, distinct_values("echo")[name]) for name in ECHO]
    assert [host.label(slot) for slot in s.handle.player.effects] == ["slot1", "slot2"]


def test_zone_record_found_only_at_listener_is_used(mod, host):
    zone = host.add_zone("reverb", box_around(RAISED), **distinct_values("reverb"))
    s = play_3d(mod.SoundPool())
    assert s.handle.effect.density is zone._density


def test_zone_record_truth_is_never_asked(mod, host, scene):
    play, point = scene
    zone = host.add_zone("reverb", box_around(point))

    class Falsy(type(zone)):
        def __bool__(self):
            raise AssertionError("truth value of a zone record asked")

        def __eq__(self, other):
            raise AssertionError("zone record compared")

        __hash__ = object.__hash__

    zone.__class__ = Falsy
    s = play(mod.SoundPool())
    assert s.handle.effect.density == zone._density
    assert len(args_of(host, "add_effect")) == 1


@pytest.mark.parametrize("kind, missing", [
    ("reverb", "gainhf"),
    ("echo", "damping"),
    ("eaxreverb", "late_reverb_pan"),
])
def test_record_lacking_a_value_raises_after_earlier_rows(mod, host, scene, kind, missing):
    play, point = scene
    zone = host.add_zone(kind, box_around(point), **distinct_values(kind))
    delattr(zone, "_" + missing)
    pool = mod.SoundPool()
    with pytest.raises(AttributeError):
        play(pool)
    copied = ROWS[kind][:ROWS[kind].index(missing)]
    target = "sound1" if kind == "echo" else "%s1" % kind
    written = [(name, value) for name, value in sets(host, target) if name in ROWS[kind]]
    assert written == [(name, distinct_values(kind)[name]) for name in copied]
    assert host.calls("set_effect") == [] and host.calls("add_effect") == []
    assert host.calls("play") == [] and pool.items == []


@pytest.mark.parametrize("fallback", [False, True], ids=["nothing-at-listener", "zone-at-listener"])
def test_repeated_lookup_is_asked_afresh(mod, host, fallback):
    """The record is looked up again after the condition; a zone gone in
    between is not taken from the first answer."""
    at_source = host.add_zone("reverb", box_around(SOURCE))
    at_listener = None
    if fallback:
        at_listener = host.add_zone("reverb", box_around(RAISED), **distinct_values("reverb"))
    seen = []

    def remove_on_second(*args):
        seen.append(args)
        if len(seen) == 2:
            host.remove_zone(at_source)

    host.hooks["get_reverb_at"] = remove_on_second
    pool = mod.SoundPool()
    if not fallback:
        with pytest.raises(AttributeError):
            play_3d(pool)
        assert lookups(host, "reverb") == [SOURCE, SOURCE, RAISED]
        # The slot and effect were made before the first value was read.
        assert sets(host, "sound1")[-2:] == [("slot", "slot1"), ("effect", "reverb1")]
        assert sets(host, "reverb1") == []
        assert pool.items == []
    else:
        s = play_3d(pool)
        assert lookups(host, "reverb") == [SOURCE, SOURCE, RAISED]
        assert s.handle.effect.density is at_listener._density


def test_failure_mid_procedure_keeps_earlier_effects(mod, host, scene):
    play, point = scene
    for kind in KINDS:
        host.add_zone(kind, box_around(point))
    host.faults["EAXreverb"] = RuntimeError("no EAX")
    pool = mod.SoundPool()
    with pytest.raises(RuntimeError, match="no EAX"):
        play(pool)
    assert [args[0] for args in args_of(host, "add_effect")] == ["slot1", "slot2"]
    assert sets(host, "sound1")[-1] == ("slot", "slot3")
    assert host.calls("play") == [] and pool.items == []


def test_effects_run_after_placement_and_before_start(mod, host):
    host.add_zone("reverb", box_around(SOURCE))
    play_3d(mod.SoundPool())
    members = [entry[2] for entry in host.log if entry[0] == "call"]
    assert members.index("position_sound_custom_3d") < members.index("get_reverb_at")
    assert members.index("add_effect") < members.index("play")
