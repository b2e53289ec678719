"""The pool object and its housekeeping pass."""
import traceback

import pytest

POOL_ORDER = [
    "max_distance", "pan_step", "volume_step", "behind_pitch_decrease", "items",
    "last_listener_x", "last_listener_y", "last_listener_z", "last_rotation",
    "clean_frequency",
]


def typed(obj):
    return {k: (v, type(v)) for k, v in vars(obj).items()}


# --- construction ------------------------------------------------------------

def test_new_pool_has_the_defaults_in_order(mod, host):
    pool = mod.SoundPool()
    assert list(vars(pool)) == POOL_ORDER
    assert typed(pool) == {
        "max_distance": (50, int), "pan_step": (20.0, float), "volume_step": (2.0, float),
        "behind_pitch_decrease": (5.0, float), "items": ([], list),
        "last_listener_x": (0, int), "last_listener_y": (0, int), "last_listener_z": (0, int),
        "last_rotation": (0, int), "clean_frequency": (8, int),
    }
    assert host.log == []


@pytest.mark.parametrize("args, kwargs, expected", [
    ((100, 10), {}, (100, 10, 2.0, 5.0)),
    ((), {"volume_step": 1, "behind_pitch_decrease": 0}, (50, 20.0, 1, 0)),
    ((7,), {"behind_pitch_decrease": 2.5, "pan_step": -1}, (7, -1, 2.0, 2.5)),
    ((0, 0.0, 0, 0.0), {}, (0, 0.0, 0, 0.0)),
    (("far",), {}, ("far", 20.0, 2.0, 5.0)),
])
def test_construction_by_position_and_keyword(mod, args, kwargs, expected):
    pool = mod.SoundPool(*args, **kwargs)
    got = (pool.max_distance, pool.pan_step, pool.volume_step, pool.behind_pitch_decrease)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_settings_are_stored_as_the_very_objects(mod):
    values = [object(), object(), object(), object()]
    pool = mod.SoundPool(*values)
    assert pool.max_distance is values[0] and pool.pan_step is values[1]
    assert pool.volume_step is values[2] and pool.behind_pitch_decrease is values[3]


def test_two_pools_share_nothing(mod):
    a, b = mod.SoundPool(), mod.SoundPool()
    assert a.items is not b.items
    a.items.append("x")
    a.clean_frequency = 1
    assert b.items == [] and b.clean_frequency == 8


def test_wrong_construction_arguments_raise_type_error(mod):
    with pytest.raises(TypeError):
        mod.SoundPool(1, 2, 3, 4, 5)
    with pytest.raises(TypeError):
        mod.SoundPool(maximum=3)


# --- housekeeping ------------------------------------------------------------

def make_item(mod, host, state, **keywords):
    """An item whose host sound is ``state``: "unloaded", "silent" (loaded,
    never started), "audible" (started, within its length), "ended" (started,
    its length passed) or "none" (``handle`` set to None)."""
    item = mod.SoundPoolItem(filename="a.ogg", **keywords)
    if state in ("silent", "audible", "ended"):
        item.handle.load("a.ogg", False, False)
    if state in ("audible", "ended"):
        item.handle.play()
    if state == "ended":
        host.tick(2.0)
    if state == "none":
        item.handle = None
    return item


def pool_with(mod, *items, clean_frequency=-3):
    pool = mod.SoundPool()
    pool.items.extend(items)
    pool.clean_frequency = clean_frequency
    return pool


def host_calls(host):
    return [(entry[1], entry[2]) for entry in host.calls()]


CHECK = ("player1", "playing")
CLOSE = ("sound1", "close")

HOUSEKEEPING = [
    # state, item keywords, removed, host calls made by the pass
    ("unloaded", {}, True, []),
    ("silent", {}, True, [CHECK, CHECK, CLOSE]),
    ("ended", {}, True, [CHECK, CHECK, CLOSE]),
    ("none", {}, True, []),
    ("audible", {}, False, [CHECK]),
    ("silent", {"persistent": True}, True, [CHECK, CHECK, CLOSE]),
    ("silent", {"stationary": True, "is_3d": True}, True, [CHECK, CHECK, CLOSE]),
    ("silent", {"looping": True}, False, []),
    ("unloaded", {"looping": True}, False, []),
    ("ended", {"looping": 1}, False, []),
    ("silent", {"paused": True}, False, [CHECK]),
    ("unloaded", {"paused": True}, False, []),
    ("silent", {"looping": 0, "paused": ""}, True, [CHECK, CHECK, CLOSE]),
]


@pytest.mark.parametrize("state, keywords, removed, calls", [
    pytest.param(*case, id="-".join([case[0]] + sorted(case[1]))) for case in HOUSEKEEPING])
def test_housekeeping_of_one_item(mod, host, state, keywords, removed, calls):
    item = make_item(mod, host, state, **keywords)
    pool = pool_with(mod, item)
    host.log.clear()

    assert pool.clean_unused() is None
    assert host_calls(host) == calls
    assert pool.items == ([] if removed else [item])
    assert pool.clean_frequency == (8 if removed else -3)
    if removed and state != "none":
        assert item.handle.player is None


@pytest.mark.parametrize("countdown", [0, -3, 5])
def test_housekeeping_of_an_empty_pool_changes_nothing(mod, host, countdown):
    pool = pool_with(mod, clean_frequency=countdown)
    assert pool.clean_unused() is None
    assert pool.clean_frequency == countdown and pool.items == []
    assert host.log == []


def test_housekeeping_reads_nothing_it_does_not_need(mod, host):
    looping = make_item(mod, host, "unloaded", looping=True)
    del looping.handle, looping.paused
    audible = make_item(mod, host, "audible")
    del audible.paused
    pool = pool_with(mod, looping, audible)
    pool.clean_unused()
    assert pool.items == [looping, audible] and pool.clean_frequency == -3


def test_one_pass_removes_every_finished_item_in_a_row(mod, host):
    unloaded = make_item(mod, host, "unloaded")     # sound1
    silent = make_item(mod, host, "silent")         # sound2, player1
    no_handle = make_item(mod, host, "none")        # was sound3
    audible = make_item(mod, host, "audible")       # sound4, player2
    pool = pool_with(mod, unloaded, silent, no_handle, audible, clean_frequency=2)
    host.log.clear()

    pool.clean_unused()
    assert pool.items == [audible]
    assert pool.clean_frequency == 8
    assert host_calls(host) == [("player1", "playing"), ("player1", "playing"),
                                ("sound2", "close"), ("player2", "playing")]


def test_pass_without_finished_items_keeps_the_countdown(mod, host):
    items = [make_item(mod, host, "audible"), make_item(mod, host, "silent", looping=True),
             make_item(mod, host, "silent", paused=True)]
    pool = pool_with(mod, *items, clean_frequency=-1)
    pool.clean_unused()
    assert pool.items == items and pool.clean_frequency == -1


def test_failing_close_keeps_the_item_and_the_pass_goes_on(mod, host, capsys):
    stuck = make_item(mod, host, "silent")      # sound1
    gone = make_item(mod, host, "unloaded")     # sound2
    also_stuck = make_item(mod, host, "ended")  # sound3
    pool = pool_with(mod, stuck, gone, also_stuck)
    host.faults["close"] = OSError("device busy")
    host.log.clear()

    assert pool.clean_unused() is None
    assert pool.items == [stuck, also_stuck]
    assert pool.clean_frequency == 8
    assert [c for c in host_calls(host) if c[1] == "close"] == [
        ("sound1", "close"), ("sound3", "close")]
    captured = capsys.readouterr()
    assert captured.err == "" and captured.out == ""


def test_failing_removal_is_discarded(mod, host):
    # The list's removal compares entries with the item; this item's
    # comparison fails, so it cannot be removed.
    class Incomparable(mod.SoundPoolItem):
        def __eq__(self, other):
            raise LookupError("cannot compare")
        __hash__ = object.__hash__

    audible = make_item(mod, host, "audible")
    gone = make_item(mod, host, "unloaded")
    odd = Incomparable(filename="a.ogg")
    pool = pool_with(mod, audible, gone, odd)
    pool.clean_unused()
    assert len(pool.items) == 2 and pool.items[0] is audible and pool.items[1] is odd
    assert pool.clean_frequency == 8


def break_looping(item, host):
    del item.looping


def break_paused(item, host):
    del item.paused


def break_player(item, host):
    item.handle = object()


def break_playing(item, host):
    item.handle.load("a.ogg", False, False)
    host.faults["playing"] = RuntimeError("host gone")


@pytest.mark.parametrize("break_item, error", [
    (break_looping, AttributeError), (break_paused, AttributeError),
    (break_player, AttributeError), (break_playing, RuntimeError)])
def test_errors_while_deciding_end_the_pass(mod, host, break_item, error):
    first = make_item(mod, host, "unloaded")
    broken = make_item(mod, host, "unloaded")
    last = make_item(mod, host, "unloaded")
    break_item(broken, host)
    pool = pool_with(mod, first, broken, last)

    with pytest.raises(error) as info:
        pool.clean_unused()
    assert "clean_unused" in [frame.name for frame in traceback.extract_tb(info.value.__traceback__)]
    # What was removed before the failure stays removed.
    assert pool.items == [broken, last]
    assert pool.clean_frequency == 8
