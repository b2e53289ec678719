"""One-, two- and three-dimensional playback: short and extended forms."""
import pytest

from helpers import Recorder, args_of, clear_log, finished_item, host_module, sets, starts

OLD = ("old-x", "old-y", "old-z", "old-rotation")


def play(pool, dim, name="a.ogg", *, lx=0, sx=10, looping=False, offset=0, pitch=100,
         persistent=False, alhrtf=False):
    """An extended play along the x axis, every other coordinate and range 0."""
    if dim == 1:
        return pool.play_extended_1d(name, lx, sx, 0, 0, looping, offset, 0, 0, pitch,
                                     persistent)
    if dim == 2:
        return pool.play_extended_2d(name, lx, 0, sx, 0, 0, 0, 0, 0, looping, offset, 0, 0,
                                     pitch, persistent)
    return pool.play_extended_3d(name, lx, 0, 0, sx, 0, 0, 0, 0, 0, 0, 0, 0, 0, looping,
                                 offset, 0, 0, pitch, persistent, alhrtf)


def listener_record(pool):
    return (pool.last_listener_x, pool.last_listener_y, pool.last_listener_z,
            pool.last_rotation)


def old_listener_pool(mod, *args):
    pool = mod.SoundPool(*args)
    pool.last_listener_x, pool.last_listener_y, pool.last_listener_z, pool.last_rotation = OLD
    return pool


DIMS = [1, 2, 3]


# -- short forms ------------------------------------------------------------

@pytest.mark.parametrize("short, extended, given, expected", [
    ("play_1d", "play_extended_1d", ("a", 1, 2, "L", "P"),
     ("a", 1, 2, 0, 0, "L", 0, 0, 0, 100, "P")),
    ("play_1d", "play_extended_1d", ("a", 1, 2, "L"),
     ("a", 1, 2, 0, 0, "L", 0, 0, 0, 100, False)),
    ("play_2d", "play_extended_2d", ("a", 1, 2, 3, 4, "L", "P"),
     ("a", 1, 2, 3, 4, 0, 0, 0, 0, "L", 0, 0, 0, 100, "P")),
    ("play_2d", "play_extended_2d", ("a", 1, 2, 3, 4, "L"),
     ("a", 1, 2, 3, 4, 0, 0, 0, 0, "L", 0, 0, 0, 100, False)),
    ("play_3d", "play_extended_3d", ("a", 1, 2, 3, 4, 5, 6, "R", "L", "P", "H"),
     ("a", 1, 2, 3, 4, 5, 6, "R", 0, 0, 0, 0, 0, 0, "L", 0, 0, 0, 100, "P", "H")),
    ("play_3d", "play_extended_3d", ("a", 1, 2, 3, 4, 5, 6),
     ("a", 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, False, 0, 0, 0, 100, False, False)),
])
def test_short_form_calls_extended_form_by_name(mod, host, short, extended, given, expected):
    pool = mod.SoundPool()
    result = object()
    recorder = Recorder(result)
    setattr(pool, extended, recorder)
    assert getattr(pool, short)(*given) is result
    [(args, kwargs)] = recorder.calls
    assert kwargs == {}
    assert args == expected
    assert [type(a) for a in args] == [type(e) for e in expected]
    assert host.log == []


# -- the item ---------------------------------------------------------------

COMMON = dict(filename="whiz.ogg", looping=True, start_pan=0.5, start_volume=-1,
              start_pitch=90, start_offset=6, persistent="P", stationary=False,
              paused=False)


@pytest.mark.parametrize("dim, expected", [
    (1, dict(x=3, y=0, z=0, rotation=0, left_range=2, right_range=4, backward_range=0,
             forward_range=0, lower_range=0, upper_range=0, is_3d=False,
             behind_pitch_decrease=0.0)),
    (2, dict(x=3, y=4, z=0, rotation=0, left_range=5, right_range=6, backward_range=7,
             forward_range=8, lower_range=0, upper_range=0, is_3d=True,
             behind_pitch_decrease=9.0)),
    (3, dict(x=4, y=5, z=6, rotation=45, left_range=11, right_range=12,
             backward_range=13, forward_range=14, upper_range=15, lower_range=16,
             is_3d=True, behind_pitch_decrease=9.0, alhrtf="H")),
])
def test_item_built_from_arguments_and_pool(mod, host, dim, expected):
    pool = mod.SoundPool(100, 7.0, 1.5, 9.0)
    if dim == 1:
        s = pool.play_extended_1d("whiz.ogg", 1, 3, 2, 4, True, 6, 0.5, -1, 90, "P")
    elif dim == 2:
        s = pool.play_extended_2d("whiz.ogg", 1, 2, 3, 4, 5, 6, 7, 8, True, 6, 0.5, -1, 90, "P")
    else:
        s = pool.play_extended_3d("whiz.ogg", 1, 2, 3, 4, 5, 6, 45, 11, 12, 13, 14, 15, 16,
                                  True, 6, 0.5, -1, 90, "P", "H")
    assert pool.items == [s]
    wanted = dict(COMMON, **expected)
    assert {name: getattr(s, name) for name in wanted} == wanted
    assert type(s.behind_pitch_decrease) is float
    assert type(s.y) is int and type(s.z) is int
    assert s.pan_step is pool.pan_step and s.volume_step is pool.volume_step
    assert hasattr(s, "alhrtf") == (dim == 3)


# -- main paths -------------------------------------------------------------

def test_main_path_one_dimensional(mod, host):
    pool = old_listener_pool(mod)
    s = pool.play_extended_1d("a.ogg", 2, 10, 1, 3, False, 4, 0.5, -1, 90)
    assert host.log == [
        ("new", "sound1"),
        ("call", "sound1", "load", ("a.ogg", False, False)),
        ("new", "player1"),
        ("set", "sound1", "position", 4),
        ("set", "sound1", "pitch", 90),
        ("call", "sound_positioning", "position_sound_custom_3d",
         ("sound1", 2, 0, 0, 9, 2, 0, 20.0, 2.0, 0.5, -1)),
        ("call", "sound1", "play", ()),
    ]
    assert pool.items == [s] and pool.clean_frequency == 7
    assert listener_record(pool) == (2,) + OLD[1:]


def test_main_path_two_dimensional(mod, host):
    pool = old_listener_pool(mod)
    s = pool.play_extended_2d("a.ogg", 1, 2, 10, 20, 1, 2, 3, 4, False, 0, 0.5, -1, 90)
    # Box x 9..12, y 17..24: the nearest point is (9, 17); no start value but
    # the offset reaches the host directly, and no effects are looked up.
    assert host.log == [
        ("new", "sound1"),
        ("call", "sound1", "load", ("a.ogg", False, False)),
        ("new", "player1"),
        ("call", "sound_positioning", "position_sound_custom_3d",
         ("sound1", 1, 2, 0, 9, 17, 0, 0, 20.0, 2.0, 5.0, 0.5, -1, 90, False)),
        ("call", "sound1", "play", ()),
    ]
    assert pool.items == [s] and pool.clean_frequency == 7
    assert listener_record(pool) == (1, 2) + OLD[2:]


def test_main_path_three_dimensional(mod, host):
    host_module("globals").aim = 0.5
    pool = old_listener_pool(mod)
    s = pool.play_extended_3d("a.ogg", 1, 2, 3, 10, 20, 30, 45, 1, 2, 3, 4, 5, 6,
                              False, 7, 0.5, -1, 90, False, True)
    lookups = []
    for member in ("get_reverb_at", "get_echo_at", "get_eaxreverb_at"):
        lookups += [("call", "g", member, (10, 20, 30)), ("call", "g", member, (1, 2, 3.5))]
    # Box x 9..12, y 17..24, z 24..35 (upper 5, lower 6): nearest (9, 17, 24).
    assert host.log == [
        ("new", "sound1"),
        ("call", "sound1", "load", ("a.ogg", True, False)),
        ("new", "player1"),
        ("set", "sound1", "position", 7),
        ("set", "player1", "alhrtf", False),
        ("call", "sound_positioning", "position_sound_custom_3d",
         ("sound1", 1, 2, 3.5, 9, 17, 24, 45, 20.0, 2.0, 5.0, 0.5, -1, 90, False)),
    ] + lookups + [
        ("call", "sound1", "play", ()),
    ]
    assert pool.items == [s] and pool.clean_frequency == 7
    assert listener_record(pool) == (1, 2, 3.5, "old-rotation")
    assert s.alhrtf is False and s.rotation == 45


@pytest.mark.parametrize("dim", DIMS)
@pytest.mark.parametrize("offset, written", [(5, True), (0.5, True), (0, False), (-2, False)])
def test_start_offset_written_only_when_positive(mod, host, dim, offset, written):
    pool = mod.SoundPool()
    play(pool, dim, offset=offset)
    assert (("position", offset) in sets(host, "sound1")) is written
    assert [attr for attr, _ in sets(host, "sound1")] == (
        ["position"] * written + ["pitch"] * (dim == 1))


@pytest.mark.parametrize("dim", DIMS)
@pytest.mark.parametrize("looping, member", [
    (True, "play_looped"), ("yes", "play_looped"), (2, "play_looped"),
    (None, "play"), (0, "play"), ("", "play"), (False, "play"),
])
def test_start_is_a_truth_test(mod, host, dim, looping, member):
    pool = mod.SoundPool()
    s = play(pool, dim, looping=looping)
    assert starts(host) == [("sound1", member)]
    assert pool.items == [s]


# -- the far test -----------------------------------------------------------

def far_play(pool, dim, looping):
    """Listener at (1, 2, 3) facing 30, source 99 units away along x."""
    if dim == 1:
        return pool.play_extended_1d("a.ogg", 1, 100, 0, 0, looping, 4, 0.5, -1, 90)
    if dim == 2:
        return pool.play_extended_2d("a.ogg", 1, 2, 100, 2, 0, 0, 0, 0, looping, 4, 0.5, -1, 90)
    return pool.play_extended_3d("a.ogg", 1, 2, 3, 100, 2, 3, 30, 0, 0, 0, 0, 0, 0, looping,
                                 4, 0.5, -1, 90, False, True)


LOOPING_VALUES = [False, 0, 0.0, "", None, True, "yes"]


def dropped(dim, looping):
    # The one-dimensional far test asks the truth value; the others compare
    # with False.
    return not looping if dim == 1 else looping == False  # noqa: E712


@pytest.mark.parametrize("dim", DIMS)
@pytest.mark.parametrize("looping", LOOPING_VALUES, ids=repr)
def test_out_of_range_drops_one_shot_and_keeps_looping_unloaded(mod, host, dim, looping):
    pool = old_listener_pool(mod)
    result = far_play(pool, dim, looping)
    assert pool.clean_frequency == 7
    if dropped(dim, looping):
        assert result == -2 and type(result) is int
        assert pool.items == []
        assert host.log == [("new", "sound1"), ("call", "sound1", "close", ()), ("new", "sound2")]
        assert listener_record(pool) == OLD
        return
    s = result
    assert pool.items == [s] and s.looping is looping
    assert s.handle.player is None
    # Kept unloaded: no load, no offset, no start; the 1-D form sets the pitch.
    assert host.log == [("new", "sound1")] + (
        [("set", "sound1", "pitch", 90)] if dim == 1 else [])
    expected = {1: (1,) + OLD[1:], 2: (1, 2) + OLD[2:], 3: (1, 2, 3, 30)}[dim]
    assert listener_record(pool) == expected
    if dim == 3:
        assert s.alhrtf is False  # no "whiz" in the name


def test_kept_looping_sound_loads_when_listener_comes_near(mod, host):
    pool = mod.SoundPool()
    s = pool.play_3d("whiz.ogg", 0, 0, 0, 100, 0, 0, 0, True, False, True)
    assert s.handle.player is None
    clear_log(host)
    pool.update_listener_3d(95, 0, 0, 0)
    assert host.log == [
        ("call", "sound1", "load", ("whiz.ogg", False, False)),
        ("new", "player1"),
        ("set", "player1", "alhrtf", True),
        ("call", "sound_positioning", "position_sound_custom_3d",
         ("sound1", 95, 0, 0, 100, 0, 0, 0, 20.0, 2.0, 5.0, 0, 0, 100, False)),
        ("call", "sound1", "play_looped", ()),
    ]


@pytest.mark.parametrize("dim, listener, source", [
    (1, (0, 0, 0), (50, 0, 0)),
    (2, (0, 0, 0), (30, 20, 0)),
    (3, (0, 0, 0), (20, 20, 10)),
    (3, (0, 0, -0.5), (20, 20, 10)),
])
def test_distance_equal_to_maximum_is_in_range(mod, host, dim, listener, source):
    host_module("globals").aim = 0.5 if listener[2] else 0
    pool = mod.SoundPool(50)
    lx, ly, lz = listener
    sx, sy, sz = source
    if dim == 1:
        s = pool.play_1d("a.ogg", lx, sx, False)
    elif dim == 2:
        s = pool.play_2d("a.ogg", lx, ly, sx, sy, False)
    else:
        s = pool.play_3d("a.ogg", lx, ly, lz, sx, sy, sz)
    assert pool.items == [s]
    assert starts(host) == [("sound1", "play")]


@pytest.mark.parametrize("dim", DIMS)
@pytest.mark.parametrize("max_distance", [0, -5, 0.0])
def test_no_far_test_without_positive_maximum(mod, host, dim, max_distance):
    pool = mod.SoundPool(max_distance)
    s = play(pool, dim, sx=10 ** 6)
    assert pool.items == [s]
    assert len(host.calls("load")) == 1
    assert starts(host) == [("sound1", "play")]


# -- loading ----------------------------------------------------------------

def _fault_load(host):
    host.faults["load"] = RuntimeError("cannot open")


@pytest.mark.parametrize("dim", [1, 2])
@pytest.mark.parametrize("refuse", [
    _fault_load,
    lambda host: host.unloadable.add("a.ogg"),
    lambda host: host.no_source.add("a.ogg"),
], ids=["load-raises", "no-player", "no-source"])
def test_guarded_load_failure_returns_minus_one(mod, host, capsys, dim, refuse):
    pool = old_listener_pool(mod)
    refuse(host)
    result = play(pool, dim, looping=True, offset=3)
    assert result == -1 and type(result) is int
    assert pool.items == [] and pool.clean_frequency == 7
    assert listener_record(pool) == OLD
    assert ("call", "sound1", "close", ()) in host.log and ("new", "sound2") in host.log
    assert sets(host, "sound1") == []
    assert starts(host) == [] and host.calls("position_sound_custom_3d") == []
    assert capsys.readouterr() == ("", "")


def test_three_dimensional_load_is_not_guarded(mod, host):
    pool = old_listener_pool(mod)
    host.faults["load"] = RuntimeError("cannot open")
    with pytest.raises(RuntimeError, match="cannot open"):
        play(pool, 3)
    assert pool.items == [] and pool.clean_frequency == 7
    assert listener_record(pool) == OLD
    assert host.calls("close") == []


@pytest.mark.parametrize("refusal", ["unloadable", "no_source"])
def test_three_dimensional_load_result_is_not_checked(mod, host, refusal):
    getattr(host, refusal).add("a.ogg")
    pool = mod.SoundPool()
    s = play(pool, 3)
    assert pool.items == [s]
    assert starts(host) == [("sound1", "play")]
    assert host.calls("close") == []


@pytest.mark.parametrize("listener, source, aim, flag", [
    ((1, 2, 3), (1, 2, 3), 0, False),
    ((1, 2, 2), (1, 2, 3), 1, False),
    ((1.0, 2, 3.0), (1, 2.0, 3), 0, False),
    ((1, 2, 3), (1, 2, 3), 1, True),
    ((0, 2, 3), (1, 2, 3), 0, True),
    ((1, 0, 3), (1, 2, 3), 0, True),
    ((1, 2, 0), (1, 2, 3), 0, True),
])
def test_three_dimensional_second_load_flag(mod, host, listener, source, aim, flag):
    host_module("globals").aim = aim
    pool = mod.SoundPool()
    pool.play_3d("a.ogg", *listener, *source)
    [(name, second, third)] = args_of(host, "load")
    assert second is flag and third is False


@pytest.mark.parametrize("dim", [1, 2])
def test_bytes_name_flags_load_and_does_not_skip_housekeeping(mod, host, dim):
    pool = mod.SoundPool()
    done = finished_item(pool, host)
    pool.clean_frequency = 1
    data = b"OggS..."
    s = play(pool, dim, name=data)
    assert args_of(host, "load")[-1] == (data, False, True)
    assert pool.items == [s] and done not in pool.items
    assert pool.clean_frequency == 8
    log = host.log
    assert log.index(("call", "sound1", "close", ())) < log.index(("new", "sound2"))


def test_three_dimensional_housekeeping_runs_before_the_item_exists(mod, host):
    pool = mod.SoundPool()
    done = finished_item(pool, host)
    pool.clean_frequency = 1
    s = play(pool, 3)
    assert pool.items == [s] and done.handle.player is None
    assert pool.clean_frequency == 8
    log = host.log
    assert log.index(("call", "sound1", "close", ())) < log.index(("new", "sound2"))


def test_three_dimensional_bytes_name_fails_before_anything_changes(mod, host):
    pool = old_listener_pool(mod)
    with pytest.raises(TypeError):
        pool.play_3d(b"whiz", 0, 0, 0, 1, 1, 1)
    assert host.log == []
    assert pool.clean_frequency == 8 and pool.items == []
    assert listener_record(pool) == OLD


@pytest.mark.parametrize("name, given, expected", [
    ("whiz.ogg", True, True),
    ("fly_whiz_by.ogg", "on", "on"),
    ("whiz.ogg", False, False),
    ("a.ogg", True, False),
    ("WHIZ.ogg", True, False),
    ("wh iz.ogg", 1, False),
])
def test_hrtf_flag_kept_only_for_whiz_names(mod, host, name, given, expected):
    pool = mod.SoundPool()
    s = pool.play_3d(name, 0, 0, 0, 5, 0, 0, alhrtf=given)
    assert s.alhrtf is expected
    assert sets(host, "player1") == [("alhrtf", expected)]
    assert s.handle.player.alhrtf is expected


# -- the listener's height --------------------------------------------------

@pytest.mark.parametrize("aim, kept", [(0, False), (6, True)])
def test_three_dimensional_listener_raised_by_aim(mod, host, aim, kept):
    host_module("globals").aim = aim
    pool = mod.SoundPool(5)
    result = pool.play_3d("a.ogg", 0, 0, 0, 0, 0, 10)
    if not kept:
        assert result == -2
        return
    assert pool.items == [result]
    assert pool.last_listener_z == 6
    [placed] = args_of(host, "position_sound_custom_3d")
    assert placed[1:4] == (0, 0, 6)


@pytest.mark.parametrize("dim", [1, 2])
def test_one_and_two_dimensional_plays_never_read_aim(mod, host, dim):
    del host_module("globals").aim
    pool = mod.SoundPool()
    s = play(pool, dim)
    assert pool.items == [s]
    [placed] = args_of(host, "position_sound_custom_3d")
    assert placed[2:4] == (0, 0)


# -- failures past the load -------------------------------------------------

@pytest.mark.parametrize("dim", DIMS)
@pytest.mark.parametrize("member", ["play", "position_sound_custom_3d"])
def test_failures_past_the_load_propagate(mod, host, dim, member):
    pool = old_listener_pool(mod)
    host.faults[member] = RuntimeError(member)
    with pytest.raises(RuntimeError, match=member):
        play(pool, dim, lx=1)
    assert pool.items == [] and pool.clean_frequency == 7
    assert pool.last_listener_x == 1
    assert host.calls("close") == []
    assert len(host.calls("load")) == 1
