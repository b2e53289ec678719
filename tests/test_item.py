"""The pool item: its record, reset, placement, distance and refresh."""
import re
import sys
import traceback
import types
import weakref

import pytest
import sound

ORDER = [
    "handle", "filename", "x", "y", "z", "rotation", "looping", "pan_step", "volume_step",
    "behind_pitch_decrease", "start_pan", "start_volume", "start_pitch", "start_offset",
    "upper_range", "lower_range", "left_range", "right_range", "backward_range",
    "forward_range", "is_3d", "stationary", "persistent", "paused",
]

DEFAULTS = {
    "filename": "", "x": 0, "y": 0, "z": 0, "rotation": 0, "looping": False,
    "pan_step": 3, "volume_step": 3, "behind_pitch_decrease": 5, "start_pan": 0,
    "start_volume": 0, "start_pitch": 0, "start_offset": 0, "upper_range": 0,
    "lower_range": 0, "left_range": 0, "right_range": 0, "backward_range": 0,
    "forward_range": 0, "is_3d": False, "stationary": False, "persistent": False,
    "paused": False,
}


def record(item):
    """The item's attributes other than ``handle``, as (value, type) pairs."""
    return {k: (v, type(v)) for k, v in vars(item).items() if k != "handle"}


def expected_defaults():
    return {k: (v, type(v)) for k, v in DEFAULTS.items()}


def loaded(mod, filename="a.ogg", **keywords):
    item = mod.SoundPoolItem(filename=filename, **keywords)
    item.handle.load(filename, False, False)
    return item


def place_1d(label, listener_x, source_x, steps=(3, 3, 0, 0)):
    return ("call", "sound_positioning", "position_sound_custom_3d",
            (label, listener_x, 0, 0, source_x, 2, 0) + tuple(steps))


def placement_args(host):
    return [entry[3] for entry in host.calls("position_sound_custom_3d")]


def function_names(exc):
    return [frame.name for frame in traceback.extract_tb(exc.__traceback__)]


def in_order(names, expected):
    it = iter(names)
    return all(name in it for name in expected)


# --- record ------------------------------------------------------------------

def test_new_item_has_the_defaults_in_order(mod, host):
    item = mod.SoundPoolItem()
    assert list(vars(item)) == ORDER
    assert record(item) == expected_defaults()
    assert type(item.handle) is sound.sound
    assert item.handle.player is None
    assert host.log == [("new", "sound1")]


def test_keywords_are_stored_as_the_very_objects(mod):
    values = {name: object() for name in DEFAULTS}
    values["x"] = 1.5
    # Handed over in reverse: the dictionary still follows the record's order.
    item = mod.SoundPoolItem(**dict(reversed(list(values.items()))))
    assert list(vars(item)) == ORDER
    for name, value in values.items():
        assert getattr(item, name) is value, name

    assert mod.SoundPoolItem(looping=True).looping is True
    assert mod.SoundPoolItem().looping is False


def test_unknown_keywords_and_handle_are_ignored(mod, host):
    item = mod.SoundPoolItem(handle="not a handle", colour="red", alhrtf=True, self=1, x=2)
    assert list(vars(item)) == ORDER
    assert type(item.handle) is sound.sound
    assert item.x == 2
    for name in ("colour", "alhrtf", "self"):
        assert not hasattr(item, name)


def test_failing_host_constructor_propagates_and_stores_nothing(mod, host):
    item = mod.SoundPoolItem(x=5)
    handle = item.handle
    host.faults["sound"] = RuntimeError("no sound")
    with pytest.raises(RuntimeError, match="no sound"):
        mod.SoundPoolItem()
    with pytest.raises(RuntimeError, match="no sound") as info:
        item.__init__(x=7)
    assert item.handle is handle and item.x == 5
    assert "__init__" in function_names(info.value)


# --- reset -------------------------------------------------------------------

def test_reset_closes_once_and_leaves_a_blank_item(mod, host):
    item = loaded(mod, x=4, looping=True, pan_step=9, paused=True)
    item.alhrtf = True
    item.note = "kept"
    old = item.handle
    host.log.clear()

    assert item.reset() is None
    assert host.log == [("call", "sound1", "close", ()), ("new", "sound2")]
    assert item.handle is not old and host.label(item.handle) == "sound2"
    assert item.handle.player is None and old.player is None
    assert list(vars(item))[:len(ORDER)] == ORDER
    assert record(item) == dict(expected_defaults(), alhrtf=(True, bool), note=("kept", str))

    # A second reset closes the new, never loaded, object again.
    host.log.clear()
    item.reset()
    assert host.log == [("call", "sound2", "close", ()), ("new", "sound3")]


def test_reset_propagates_errors_from_close_and_leaves_the_item(mod, host):
    item = loaded(mod, x=4)
    handle, before = item.handle, record(item)
    host.faults["close"] = OSError("device gone")
    host.log.clear()
    with pytest.raises(OSError, match="device gone") as info:
        item.reset()
    assert item.handle is handle and record(item) == before
    assert host.log == [("call", "sound1", "close", ())]
    assert "reset" in function_names(info.value)


def test_reset_propagates_errors_from_the_constructor(mod, host):
    item = loaded(mod, x=4)
    handle = item.handle
    host.faults["sound"] = RuntimeError("no sound")
    with pytest.raises(RuntimeError, match="no sound") as info:
        item.reset()
    # Closed, but nothing stored: the constructor failed at its first step.
    assert item.handle is handle and handle.player is None and item.x == 4
    assert in_order(function_names(info.value), ["reset", "__init__"])


@pytest.mark.parametrize("how", ["reset", "failed reload"])
def test_old_host_sound_is_freed_as_soon_as_its_successor_is_stored(mod, host, how):
    """The item keeps no hold of its old host sound object while it is
    rebuilt: the object is freed at the store of ``handle``, before the
    constructor stores the rest (a host may free its audio source then)."""
    item = mod.SoundPoolItem(filename="a.ogg", looping=True, persistent="kept")
    seen = []
    weakref.finalize(item.handle, lambda: seen.append((host.label(item.handle), item.persistent)))
    if how == "reset":
        item.reset()
    else:
        host.no_source.add("a.ogg")
        item.update(0, 0, 0, 0, 20)
    assert seen == [("sound2", "kept")]
    assert item.persistent is False


# --- placement ---------------------------------------------------------------

@pytest.mark.parametrize("listener_x, expected_source", [
    (5, 8), (20, 13), (9, 9), (8, 8), (13, 13), (7, 8), (14, 13)])
def test_one_dimensional_placement(mod, host, listener_x, expected_source):
    item = loaded(mod, x=10, left_range=2, right_range=3, y=100, z=-7)
    host.log.clear()
    assert item.update_listener_position(listener_x, 55, 66, 77) is None
    assert host.log == [place_1d("sound1", listener_x, expected_source)]
    assert [type(a) for a in placement_args(host)[0][1:]] == [int] * 10


def test_one_dimensional_placement_passes_steps_and_start_values(mod, host):
    item = loaded(mod, x=10, pan_step=11, volume_step=12, behind_pitch_decrease=13,
                  start_pan=14, start_volume=15, start_pitch=16)
    item.update_listener_position(4, 0, 0, 90)
    assert host.calls("position_sound_custom_3d")[-1] == place_1d(
        "sound1", 4, 10, steps=(11, 12, 14, 15))


def test_one_dimensional_placement_inside_passes_the_listeners_object(mod, host):
    seen = []
    host.hooks["position_sound_custom_3d"] = lambda *args: seen.append(args)
    item = loaded(mod, x=10, left_range=2.0, right_range=3)
    listener = 9.5
    item.update_listener_position(listener, 0, 0, 0)
    item.update_listener_position(5, 0, 0, 0)
    assert seen[0][1] is listener and seen[0][4] is listener
    # The lower bound is an integer minus a float: the float 8.0.
    assert seen[1][4] == 8.0 and type(seen[1][4]) is float


def test_one_dimensional_placement_with_inverted_range_places_twice(mod, host):
    item = loaded(mod, x=10, left_range=-6, right_range=-4)  # bounds 16 and 6
    host.log.clear()
    item.update_listener_position(10, 0, 0, 0)
    assert host.log == [place_1d("sound1", 10, 16), place_1d("sound1", 10, 6)]


def test_three_dimensional_placement_example(mod, host):
    item = loaded(mod, x=10, is_3d=True)
    host.log.clear()
    assert item.update_listener_position(0, 0, 0, 90) is None
    assert placement_args(host) == [("sound1", 0, 0, 0, 10, 0, 0, 90, 3, 3, 5, 0, 0, 0, False)]
    assert placement_args(host)[0][-1] is False


def test_three_dimensional_placement_clamps_each_axis(mod, host):
    item = loaded(mod, x=10, y=20, z=30, left_range=1, right_range=2, backward_range=3,
                  forward_range=4, lower_range=5, upper_range=6, is_3d=True,
                  pan_step=11, volume_step=12, behind_pitch_decrease=13,
                  start_pan=14, start_volume=15, start_pitch=16)
    item.update_listener_position(0, 100, 25, 45)   # x below, y above, z inside
    item.update_listener_position(100, 0, 100, 45)  # x above, y below, z above
    item.update_listener_position(9, 17, 25, 45)    # on the lower bounds
    assert placement_args(host) == [
        ("sound1", 0, 100, 25, 9, 24, 25, 45, 11, 12, 13, 14, 15, 16, False),
        ("sound1", 100, 0, 100, 12, 17, 36, 45, 11, 12, 13, 14, 15, 16, False),
        ("sound1", 9, 17, 25, 9, 17, 25, 45, 11, 12, 13, 14, 15, 16, False),
    ]


def test_three_dimensional_placement_keeps_the_listeners_objects_inside(mod, host):
    seen = []
    host.hooks["position_sound_custom_3d"] = lambda *args: seen.append(args)
    item = loaded(mod, x=10, y=0, z=0, left_range=2, right_range=2, forward_range=5,
                  upper_range=1, is_3d=True)
    inside = (9.5, 2.5, 0.5)
    on_bound = (8.0, 5.0, 1.0)  # equal to the integer bounds 8, 5 and 1
    for listener in (inside, on_bound):
        item.update_listener_position(*listener, 0)
    for args, listener in zip(seen, (inside, on_bound)):
        for position in range(3):
            assert args[1 + position] is listener[position]
            assert args[4 + position] is listener[position]


def test_three_dimensional_placement_with_inverted_range_tests_the_lower_bound_only(mod, host):
    item = loaded(mod, x=10, left_range=-6, right_range=-4, is_3d=True)  # bounds 16 and 6
    item.update_listener_position(10, 0, 0, 0)
    assert [args[4] for args in placement_args(host)] == [16]


def test_unloaded_or_stationary_items_are_not_placed(mod, host):
    unloaded = mod.SoundPoolItem(x=10)
    stationary = loaded(mod, x=10, stationary=True)
    # They read nothing else: the missing attributes would raise.
    for name in ORDER[1:]:
        delattr(unloaded, name)
        if name != "stationary":
            delattr(stationary, name)
    host.log.clear()
    assert unloaded.update_listener_position(0, 0, 0, 0) is None
    assert stationary.update_listener_position(0, 0, 0, 0) is None
    assert host.log == []


def test_one_dimensional_placement_still_computes_y_and_z_bounds(mod, host):
    item = loaded(mod, x=10, z="high")
    with pytest.raises(TypeError) as info:
        item.update_listener_position(0, 0, 0, 0)
    assert "update_listener_position" in function_names(info.value)
    assert host.calls("position_sound_custom_3d") == []


def test_placement_errors_propagate(mod, host):
    item = loaded(mod, x=10)
    host.faults["position_sound_custom_3d"] = ValueError("host placement")
    with pytest.raises(ValueError, match="host placement"):
        item.update_listener_position(0, 0, 0, 0)
    del item.handle
    with pytest.raises(AttributeError):
        item.update_listener_position(0, 0, 0, 0)


# --- distance ----------------------------------------------------------------

DISTANCES = [
    # keywords of the item, listener, distance
    ({"is_3d": True}, (3, -4, 1), 8),
    ({"x": 10, "left_range": 2, "right_range": 2, "is_3d": True}, (5, 0, 0), 3),
    ({"upper_range": 1, "lower_range": 1, "left_range": 1, "right_range": 1,
      "backward_range": 1, "forward_range": 1, "is_3d": True}, (5, -5, 3), 10),
    ({"x": 10, "left_range": 2, "right_range": 2, "is_3d": True}, (9.5, 0.0, 0.0), 0),
    ({"x": 10, "left_range": 2, "right_range": 2, "is_3d": True}, (12, 0, 0), 0),
    ({"x": 10, "left_range": 2, "is_3d": True}, (5.5, 0, 0), 2.5),
    ({"x": 10, "left_range": 2, "y": 100, "z": -7}, (5, 50, 9), 3),
    ({"x": 10, "left_range": 2}, (5.5, 0, 0), 2.5),
    ({"x": 10, "left_range": 2}, (8.0, 0, 0), 0),
    ({"x": 10, "right_range": 3}, (20, 0, 0), 7),
    ({"x": 10, "left_range": -6, "right_range": -4}, (10, 0, 0), 4),
    ({"x": "nowhere", "stationary": True}, ("a", "b", "c"), 0),
]


@pytest.mark.parametrize("keywords, listener, expected", DISTANCES)
def test_distance(mod, keywords, listener, expected):
    item = mod.SoundPoolItem(**keywords)
    before = record(item)
    result = item.get_total_distance(*listener)
    assert result == expected and type(result) is type(expected)
    assert record(item) == before


def test_distance_errors_propagate(mod):
    item = mod.SoundPoolItem(y="north")
    with pytest.raises(TypeError) as info:
        item.get_total_distance(0, 0, 0)
    assert "get_total_distance" in function_names(info.value)
    del item.is_3d
    item.y = 0
    with pytest.raises(AttributeError):
        item.get_total_distance(0, 0, 0)


# --- refresh -----------------------------------------------------------------

def rolloff_writes(host):
    return [entry for entry in host.log if entry[0] == "set" and entry[2] == "rolloff"]


@pytest.mark.parametrize("max_distance, applies", [
    (2000, True), (2000.0, True), (1999, False), (2001, False), (True, False)])
@pytest.mark.parametrize("keywords", [{}, {"stationary": True}, {"looping": True}],
                         ids=["one-shot", "stationary", "looping"])
def test_special_rolloff(mod, host, max_distance, applies, keywords):
    item = loaded(mod, **keywords)
    item.update(0, 0, 0, 0, max_distance)
    item.update(0, 0, 0, 0, max_distance)
    expected = [("set", "player1", "rolloff", 0.05)] * 2 if applies else []
    assert rolloff_writes(host) == expected
    if applies:
        assert type(item.handle.player.rolloff) is float


def test_special_rolloff_needs_a_player(mod, host):
    item = mod.SoundPoolItem()
    item.update(0, 0, 0, 0, 2000)
    assert rolloff_writes(host) == []


def reload_entries(listener_x, alhrtf, restart=True):
    entries = [
        ("call", "sound1", "load", ("a.ogg", False, False)),
        ("new", "player1"),
        ("set", "player1", "alhrtf", alhrtf),
        place_1d("sound1", listener_x, 0),
    ]
    if restart:
        entries.append(("call", "sound1", "play_looped", ()))
    return entries


@pytest.mark.parametrize("listener_x, is_loaded, paused, expected", [
    pytest.param(30, True, False, [("call", "sound1", "close", ())], id="far-loaded-closes"),
    pytest.param(30, False, False, [], id="far-unloaded-stays"),
    pytest.param(20, True, False, [place_1d("sound1", 20, 0)], id="at-limit-loaded-placed"),
    pytest.param(20, False, False, reload_entries(20, "hrtf"), id="at-limit-unloaded-reloads"),
    pytest.param(10, False, True, reload_entries(10, "hrtf", restart=False),
                 id="paused-reloads-without-restart"),
])
def test_looping_item_unloads_and_reloads_by_distance(mod, host, listener_x, is_loaded,
                                                      paused, expected):
    item = mod.SoundPoolItem(filename="a.ogg", looping=True, paused=paused)
    item.alhrtf = "hrtf"
    if is_loaded:
        item.handle.load("a.ogg", False, False)
    host.log.clear()
    assert item.update(listener_x, 0, 0, 0, 20) is None
    assert host.log == expected
    assert (item.handle.player is None) == (listener_x > 20)


def test_far_looping_item_is_closed_once_and_then_only_placed(mod, host):
    item = loaded(mod, looping=True)
    item.update(30, 0, 0, 0, 20)
    item.update(40, 0, 0, 0, 20)
    assert [entry[2] for entry in host.calls()] == ["load", "close"]


def test_one_shot_item_far_away_stays_loaded_and_is_placed(mod, host):
    item = loaded(mod)
    host.log.clear()
    item.update(500, 0, 0, 0, 20)
    assert host.log == [place_1d("sound1", 500, 0)]


@pytest.mark.parametrize("max_distance", [0, -5, 0.0])
def test_no_distance_handling_without_a_positive_maximum(mod, host, max_distance):
    far = loaded(mod, looping=True)
    unloaded = mod.SoundPoolItem(filename="a.ogg", looping=True)

    def no_distance(*args):
        raise AssertionError("distance measured")
    far.get_total_distance = unloaded.get_total_distance = no_distance
    host.log.clear()
    far.update(500, 0, 0, 0, max_distance)
    unloaded.update(0, 0, 0, 0, max_distance)
    assert host.log == [place_1d("sound1", 500, 0)]


def test_stationary_looping_item_is_never_far_and_reloads_when_unloaded(mod, host):
    item = mod.SoundPoolItem(filename="a.ogg", looping=True, stationary=True, x=10 ** 6)
    item.alhrtf = False
    item.update(0, 0, 0, 0, 20)
    item.update(0, 0, 0, 0, 20)
    assert [entry[2] for entry in host.calls()] == ["load", "play_looped"]


def load_with_source_but_no_player(handle):
    def load(filename, flag, is_bytes):
        object.__setattr__(handle, "source", True)
    return load


@pytest.mark.parametrize("failure", ["no_source", "unloadable", "source_only"])
def test_reload_that_finds_no_source_or_player_blanks_the_item(mod, host, failure):
    item = mod.SoundPoolItem(filename="a.ogg", looping=True, x=3, pan_step=7)
    item.alhrtf = True
    old = item.handle
    if failure == "source_only":
        object.__setattr__(old, "load", load_with_source_but_no_player(old))
    else:
        getattr(host, failure).add("a.ogg")
    host.log.clear()

    assert item.update(0, 0, 0, 0, 20) is None
    assert item.handle is not old and item.handle.player is None
    assert record(item) == dict(expected_defaults(), alhrtf=(True, bool))
    # The old object is dropped without a close; nothing is placed or started.
    assert [entry[2] for entry in host.calls()] == ([] if failure == "source_only" else ["load"])
    assert host.log[-1] == ("new", "sound2")

    # Blank means no longer looping: the next refresh only places (nothing loaded).
    host.log.clear()
    item.update(0, 0, 0, 0, 20)
    assert host.log == []


@pytest.mark.parametrize("filename, flag", [
    ("a.ogg", False), (b"a.ogg", True), (type("Data", (bytes,), {})(b"a.ogg"), True)])
def test_reload_passes_the_filename_and_its_bytes_flag(mod, host, filename, flag):
    item = mod.SoundPoolItem(filename=filename, looping=True)
    item.alhrtf = False
    item.update(0, 0, 0, 0, 20)
    (load,) = host.calls("load")
    assert load[3] == (filename, False, flag)
    assert load[3][0] is filename and load[3][2] is flag


def test_reload_of_item_without_alhrtf_prints_the_error_and_carries_on(mod, host, capsys):
    item = mod.SoundPoolItem(filename="a.ogg", looping=True)
    item.update(0, 0, 0, 0, 20)
    err = capsys.readouterr().err
    assert "Traceback (most recent call last)" in err
    assert re.search(r", in update\n", err)
    assert re.search(r"AttributeError: .*alhrtf", err.strip().splitlines()[-1])
    assert [entry[2] for entry in host.calls()] == [
        "load", "position_sound_custom_3d", "play_looped"]


def test_reload_whose_load_raises_prints_and_still_restarts(mod, host, capsys):
    item = mod.SoundPoolItem(filename="a.ogg", looping=True)
    item.alhrtf = True
    host.faults["load"] = KeyboardInterrupt
    try:
        item.update(0, 0, 0, 0, 20)
    except KeyboardInterrupt:
        pytest.fail("the interrupt escaped the reload guard")
    err = capsys.readouterr().err
    assert "KeyboardInterrupt" in err and re.search(r", in update\n", err)
    # Not loaded, so the placement does nothing, but the restart is still made.
    assert [entry[2] for entry in host.calls()] == ["load", "play_looped"]

    host.faults["play_looped"] = ValueError("cannot start")
    with pytest.raises(ValueError, match="cannot start"):
        item.update(0, 0, 0, 0, 20)


def test_printing_error_propagates_from_the_handler(mod, host):
    item = mod.SoundPoolItem(filename="a.ogg", looping=True)

    def broken():
        raise LookupError("printer jammed")
    vars(mod)["traceback"] = types.SimpleNamespace(print_exc=broken)
    with pytest.raises(LookupError, match="printer jammed"):
        item.update(0, 0, 0, 0, 20)
    assert "play_looped" not in [entry[2] for entry in host.calls()]


def test_reload_guard_inside_a_generator_leaves_its_exception_state_clean(mod, host):
    # A generator resumed from a caller's except block has an exception state of
    # its own; printing the reload error must put back that state, not the
    # caller's exception.
    item = mod.SoundPoolItem(filename="a.ogg", looping=True)
    host.faults["load"] = ValueError("reload fails")
    seen = []
    vars(mod)["traceback"] = types.SimpleNamespace(
        print_exc=lambda: seen.append(sys.exc_info()[1]))

    def refreshing():
        yield
        item.update(0, 0, 0, 0, 20)
        yield sys.exc_info()[1]
        yield sys.exc_info()[1]
        raise TypeError("later")

    steps = refreshing()
    next(steps)
    try:
        raise KeyError("caller")
    except KeyError:
        inside_handler = next(steps)
    after_handler = next(steps)
    with pytest.raises(TypeError) as later:
        next(steps)
    assert [type(exc) for exc in seen] == [ValueError]
    # Within the caller's handler the generator sees the caller's exception, as
    # it would without the reload; once the handler is over, nothing.
    assert isinstance(inside_handler, KeyError)
    assert after_handler is None
    assert later.value.__context__ is None


def raise_value_error(*args):
    raise ValueError("replaced method")


@pytest.mark.parametrize("setup, update_args, error, names", [
    pytest.param(lambda item, host: None, (0, 0, 0, 0, "far"), TypeError, ["update"],
                 id="comparison"),
    pytest.param(lambda item, host: setattr(item, "get_total_distance", raise_value_error),
                 (0, 0, 0, 0, 20), ValueError, ["update"], id="distance"),
    pytest.param(lambda item, host: host.faults.__setitem__("close", OSError("close")),
                 (30, 0, 0, 0, 20), OSError, ["update"], id="close"),
    pytest.param(lambda item, host: host.faults.__setitem__("position_sound_custom_3d",
                                                            OSError("place")),
                 (10, 0, 0, 0, 20), OSError, ["update", "update_listener_position"],
                 id="placement"),
    pytest.param(lambda item, host: setattr(item, "x", "east"),
                 (10, 0, 0, 0, 20), TypeError, ["update", "get_total_distance"],
                 id="distance-arithmetic"),
    pytest.param(lambda item, host: delattr(item, "handle"),
                 (10, 0, 0, 0, 20), AttributeError, ["update"], id="no-handle"),
])
def test_errors_outside_the_reload_guard_propagate(mod, host, capsys, setup, update_args,
                                                   error, names):
    item = loaded(mod, looping=True)
    setup(item, host)
    with pytest.raises(error) as info:
        item.update(*update_args)
    assert in_order(function_names(info.value), names), function_names(info.value)
    assert capsys.readouterr().err == ""
