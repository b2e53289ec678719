"""Operations on sounds already in the pool: queries, pause, resume, destroy,
listener movement and source movement and reconfiguration."""
import pytest

from helpers import Recorder, args_of, clear_log, finished_item, host_module, sets, trace

STORED = (1, 2, 3, 90)


def raising(error):
    def fail(*args, **kwargs):
        raise error
    return fail


def marking(host, name):
    """A recorder whose calls also appear in the host log, to check order."""
    return Recorder(action=lambda *args: host.log.append((name,) + args))


def item_3d(pool, looping=False, x=5):
    """A three-dimensional one-shot (or looping) sound at (x, 0, 0), audible."""
    s = pool.play_3d("a.ogg", 0, 0, 0, x, 0, 0, 0, looping)
    assert s in pool.items
    return s


def store_listener(pool, listener=STORED):
    pool.last_listener_x, pool.last_listener_y, pool.last_listener_z, pool.last_rotation = listener


# -- queries ----------------------------------------------------------------

@pytest.mark.parametrize("value", [-1, -2, 0, 7, True, False])
def test_integers_are_not_active(mod, host, value):
    pool = mod.SoundPool()
    assert pool.sound_is_active(value) is False
    assert pool.sound_is_playing(value) is False
    assert host.log == []


@pytest.mark.parametrize("value", [None, 0.5, "sound"])
@pytest.mark.parametrize("query", ["sound_is_active", "sound_is_playing"])
def test_values_without_handle_raise(mod, host, value, query):
    with pytest.raises(AttributeError):
        getattr(mod.SoundPool(), query)(value)


def test_playing_asked_once_by_active_and_twice_by_playing(mod, host):
    pool = mod.SoundPool()
    s = pool.play_stationary("a.ogg")
    clear_log(host)
    assert pool.sound_is_active(s) is True
    assert trace(host) == [("call", "player1", "playing", ())]
    clear_log(host)
    assert pool.sound_is_playing(s) is True
    assert trace(host) == [("call", "player1", "playing", ())] * 2


@pytest.mark.parametrize("answer", [1, "yes", [0]], ids=repr)
def test_host_answer_returned_unchanged_by_sound_is_playing(mod, host, answer):
    pool = mod.SoundPool()
    s = pool.play_stationary("a.ogg")
    host.playing_override = answer
    assert pool.sound_is_active(s) is True
    assert pool.sound_is_playing(s) is answer


@pytest.mark.parametrize("answer", [0, "", []], ids=repr)
def test_false_host_answer_gives_false(mod, host, answer):
    pool = mod.SoundPool()
    s = pool.play_stationary("a.ogg")
    host.playing_override = answer
    assert pool.sound_is_active(s) is False
    assert pool.sound_is_playing(s) is False


@pytest.mark.parametrize("silence", [
    lambda s, host: s.handle.close(),
    lambda s, host: setattr(s, "handle", None),
], ids=["unloaded", "no-handle"])
def test_unloaded_or_missing_sound_is_not_active(mod, host, silence):
    pool = mod.SoundPool()
    s = pool.play_stationary("a.ogg")
    silence(s, host)
    clear_log(host)
    assert pool.sound_is_active(s) is False
    assert pool.sound_is_playing(s) is False
    assert host.calls("playing") == []


def test_finished_and_paused_sounds_are_not_active(mod, host):
    pool = mod.SoundPool()
    done = finished_item(pool, host)
    looping = pool.play_stationary("loop.ogg", True)
    paused = pool.play_stationary("b.ogg")
    assert pool.pause_sound(paused) is True
    host.tick(100)
    assert pool.sound_is_active(done) is False
    assert pool.sound_is_active(paused) is False
    assert pool.sound_is_active(looping) is True


def test_sound_is_playing_asks_sound_is_active_by_name(mod, host):
    pool = mod.SoundPool()
    s = pool.play_stationary("a.ogg")
    clear_log(host)
    pool.sound_is_active = Recorder(False)
    assert pool.sound_is_playing(s) is False
    assert pool.sound_is_active.calls == [((s,), {})]
    assert host.log == []


# -- pause, resume, destroy -------------------------------------------------

def test_pause_stops_once_and_second_pause_is_refused(mod, host):
    pool = mod.SoundPool()
    s = item_3d(pool)
    clear_log(host)
    assert pool.pause_sound(s) is True
    assert s.paused is True
    assert trace(host) == [("call", "player1", "playing", ()),
                           ("call", "player1", "playing", ()),
                           ("call", "sound1", "stop", ())]
    clear_log(host)
    assert pool.pause_sound(s) is False
    assert s.paused is True
    assert host.calls("stop") == []


def test_pause_refuses_silent_and_already_paused_sounds(mod, host):
    pool = mod.SoundPool()
    silent = finished_item(pool, host)
    marked = pool.play_stationary("b.ogg")
    marked.paused = True
    clear_log(host)
    assert pool.pause_sound(silent) is False and silent.paused is False
    assert pool.pause_sound(marked) is False and marked.paused is True
    assert host.calls("stop") == []


@pytest.mark.parametrize("value, pause, resume, destroy", [
    (-1, False, AttributeError, False),
    (True, False, AttributeError, False),
    (None, AttributeError, AttributeError, False),
    ("stale", AttributeError, AttributeError, False),
])
def test_control_of_values_that_are_not_items(mod, host, value, pause, resume, destroy):
    pool = mod.SoundPool()
    for operation, expected in (("pause_sound", pause), ("resume_sound", resume),
                                ("destroy_sound", destroy)):
        if isinstance(expected, type):
            with pytest.raises(expected):
                getattr(pool, operation)(value)
        else:
            assert getattr(pool, operation)(value) is expected
    assert host.log == []


def test_resume_of_unpaused_item_does_nothing(mod, host):
    pool = mod.SoundPool()
    s = item_3d(pool)
    s.update = Recorder()
    clear_log(host)
    assert pool.resume_sound(s) is False
    assert host.log == [] and s.update.calls == []


@pytest.mark.parametrize("looping, audible, started", [
    (False, False, ["play"]),
    (True, False, ["play_looped"]),
    ("yes", False, ["play_looped"]),
    (False, True, []),
])
def test_resume_in_range_refreshes_then_restarts(mod, host, looping, audible, started):
    pool = mod.SoundPool()
    s = item_3d(pool, looping)
    assert pool.pause_sound(s) is True
    s.looping = looping
    store_listener(pool)
    s.update = marking(host, "update")
    if audible:
        host.playing_override = True
    clear_log(host)
    assert pool.resume_sound(s) is True
    assert s.paused is False
    assert trace(host) == [("update",) + STORED + (50,),
                           ("call", "player1", "playing", ())] + [
        ("call", "sound1", member, ()) for member in started]


def test_resume_refreshes_for_real_against_stored_listener(mod, host):
    pool = mod.SoundPool()
    s = item_3d(pool)
    pool.pause_sound(s)
    store_listener(pool)
    clear_log(host)
    pool.resume_sound(s)
    [placed] = args_of(host, "position_sound_custom_3d")
    assert placed[:8] == ("sound1", 1, 2, 3, 5, 0, 0, 90)


@pytest.mark.parametrize("listener_x, released", [(65, True), (55, False), (54.5, False)])
def test_resume_beyond_maximum_distance_releases(mod, host, listener_x, released):
    pool = mod.SoundPool(50)
    s = item_3d(pool)
    pool.pause_sound(s)
    store_listener(pool, (listener_x, 0, 0, 0))
    s.update = marking(host, "update")
    clear_log(host)
    assert pool.resume_sound(s) is True
    assert s.paused is False
    if released:
        assert trace(host) == [("call", "sound1", "close", ())]
        assert s.update.calls == []
        assert s in pool.items and s.handle is not None
    else:
        assert [entry[0] if entry[0] == "update" else entry[2] for entry in trace(host)] == [
            "update", "playing", "play"]


@pytest.mark.parametrize("max_distance", [0, -1])
def test_resume_without_positive_maximum_computes_no_distance(mod, host, max_distance):
    pool = mod.SoundPool(max_distance)
    s = item_3d(pool, x=1000)
    pool.pause_sound(s)
    s.get_total_distance = raising(AssertionError("distance computed"))
    s.update = marking(host, "update")
    clear_log(host)
    assert pool.resume_sound(s) is True
    assert [entry[0] if entry[0] == "update" else entry[2] for entry in trace(host)] == [
        "update", "playing", "play"]


def test_resume_clears_paused_before_a_failing_refresh(mod, host):
    pool = mod.SoundPool()
    s = item_3d(pool)
    pool.pause_sound(s)
    s.update = raising(LookupError("refresh"))
    with pytest.raises(LookupError):
        pool.resume_sound(s)
    assert s.paused is False


def test_destroy_resets_and_keeps_item_in_pool(mod, host):
    pool = mod.SoundPool()
    first = item_3d(pool)
    s = item_3d(pool, looping=True)
    old = s.handle
    clear_log(host)
    assert pool.destroy_sound(s) is True
    assert pool.items == [first, s] and len(pool.items) == 2
    assert host.log == [("call", "sound2", "close", ()), ("new", "sound3")]
    assert s.handle is not old and s.handle.player is None
    assert (s.filename, s.looping, s.x, s.is_3d) == ("", False, 0, False)
    assert s.alhrtf is False  # not a constructor attribute: survives the reset


@pytest.mark.parametrize("fault, closed", [("close", False), ("sound", True)])
def test_destroy_swallows_every_error(mod, host, capsys, fault, closed):
    pool = mod.SoundPool()
    s = item_3d(pool)
    old = s.handle
    host.faults[fault] = RuntimeError(fault)
    assert pool.destroy_sound(s) is False
    assert s.handle is old
    assert (old.player is None) is closed
    assert capsys.readouterr() == ("", "")


def test_destroy_all_resets_every_item_and_keeps_them(mod, host):
    pool = mod.SoundPool()
    items = [item_3d(pool, x=x) for x in (1, 2, 3)]
    clear_log(host)
    assert pool.destroy_all() is None
    assert pool.items == items
    assert host.calls("close") == [("call", "sound%d" % n, "close", ()) for n in (1, 2, 3)]
    assert all(item.handle.player is None and item.filename == "" for item in items)


def test_pause_all_and_resume_all(mod, host):
    pool = mod.SoundPool()
    silent = finished_item(pool, host)
    audible = item_3d(pool)
    clear_log(host)
    assert pool.pause_all() is None
    assert (silent.paused, audible.paused) == (False, True)
    assert host.calls("stop") == [("call", "sound2", "stop", ())]
    clear_log(host)
    assert pool.resume_all() is None
    assert audible.paused is False
    assert [entry[1:3] for entry in host.calls() if entry[2] in ("play", "play_looped")] == [
        ("sound2", "play")]


def test_resume_all_skips_unloaded_items_and_fails_on_missing_handle(mod, host):
    pool = mod.SoundPool()
    unloaded = item_3d(pool)
    pool.pause_sound(unloaded)
    unloaded.handle.close()
    clear_log(host)
    pool.resume_all()
    assert unloaded.paused is True
    assert host.log == []
    unloaded.handle = None
    with pytest.raises(AttributeError):
        pool.resume_all()


# -- walks over items -------------------------------------------------------

def _append(pool, items):
    pool.items.append(items[3])


def _remove(index):
    return lambda pool, items: pool.items.remove(items[index])


def _clear(pool, items):
    pool.items.clear()


def _replace(pool, items):
    pool.items = [items[3]]


def _fail(pool, items):
    raise LookupError("stop the walk")


# (item at whose visit the action runs, action, letters visited)
SCENARIOS = {
    "append": (0, _append, "abcd"),
    "remove-current": (0, _remove(0), "ac"),
    "remove-later": (0, _remove(2), "ab"),
    "remove-earlier": (1, _remove(0), "ab"),
    "clear": (1, _clear, "ab"),
    "replace-list": (0, _replace, "abc"),
    "raise": (1, _fail, "ab"),
}
WALKS = ["pause_all", "resume_all", "destroy_all", "update_listener_3d"]


def intercept(pool, walk, items, visit):
    """Route each visit of the walk through ``visit(item)``."""
    if walk == "pause_all":
        pool.sound_is_playing = visit
    elif walk == "resume_all":
        pool.resume_sound = visit
    elif walk == "destroy_all":
        for item in items:
            item.reset = lambda item=item: visit(item)
    else:
        for item in items:
            item.update = lambda *args, item=item: visit(item)


@pytest.mark.parametrize("walk", WALKS)
@pytest.mark.parametrize("scenario", list(SCENARIOS))
def test_walks_go_by_position_and_reread_the_length(mod, host, walk, scenario):
    at, action, expected = SCENARIOS[scenario]
    pool = mod.SoundPool()
    items = [pool.play_stationary("%s.ogg" % letter) for letter in "abcd"]
    pool.items = items[:3]
    names = {id(item): letter for item, letter in zip(items, "abcd")}
    visited = []

    def visit(item):
        visited.append(names[id(item)])
        if len(visited) == at + 1:
            action(pool, items)

    intercept(pool, walk, items, visit)
    args = (0, 0, 0, 0) if walk == "update_listener_3d" else ()
    if scenario == "raise":
        with pytest.raises(LookupError):
            getattr(pool, walk)(*args)
    else:
        assert getattr(pool, walk)(*args) is None
    assert "".join(visited) == expected


# -- listener movement ------------------------------------------------------

@pytest.mark.parametrize("operation, given, aim, stored", [
    ("update_listener_1d", (5,), 2, (5, 0, 2, 0)),
    ("update_listener_2d", (3, 4), 2, (3, 4, 2, 0)),
    ("update_listener_3d", (1, 2, 3, 90), 0.5, (1, 2, 3.5, 90)),
    ("update_listener_3d", (1, 2, 3.0, 90), 0, (1, 2, 3.0, 90)),
])
def test_listener_movement_stores_and_refreshes_every_item(mod, host, operation, given, aim,
                                                            stored):
    host_module("globals").aim = aim
    pool = mod.SoundPool(40)
    items = [pool.play_stationary(name) for name in ("a.ogg", "b.ogg", "c.ogg")]
    order = []
    for item in items:
        item.update = Recorder(result=5, action=lambda *args, item=item: order.append(item))
    assert getattr(pool, operation)(*given) is None
    record = (pool.last_listener_x, pool.last_listener_y, pool.last_listener_z,
              pool.last_rotation)
    assert record == stored
    assert [type(v) for v in record] == [type(v) for v in stored]
    assert order == items
    for item in items:
        assert item.update.calls == [(stored + (40,), {})]


def test_aim_is_read_on_every_call(mod, host):
    g = host_module("globals")
    pool = mod.SoundPool()
    pool.play_stationary("a.ogg")
    for aim in (1, 4):
        g.aim = aim
        pool.update_listener_1d(0)
        assert pool.last_listener_z == aim


def test_short_listener_forms_call_the_full_form_by_name(mod, host):
    pool = mod.SoundPool()
    pool.update_listener_3d = Recorder("ignored")
    assert pool.update_listener_1d(5) is None
    assert pool.update_listener_2d(3, 4) is None
    assert pool.update_listener_3d.calls == [((5, 0, 0, 0), {}), ((3, 4, 0, 0), {})]
    assert all(type(v) is int for args, _ in pool.update_listener_3d.calls for v in args)


def test_empty_pool_stores_nothing_but_reads_aim(mod, host):
    g = host_module("globals")
    pool = mod.SoundPool()
    store_listener(pool, ("x", "y", "z", "r"))
    g.aim = 3
    assert pool.update_listener_3d(1, 2, 3, 4) is None
    assert (pool.last_listener_x, pool.last_listener_y, pool.last_listener_z,
            pool.last_rotation) == ("x", "y", "z", "r")
    del g.aim
    with pytest.raises(AttributeError):
        pool.update_listener_3d(1, 2, 3, 4)
    g.aim = "high"
    with pytest.raises(TypeError):
        pool.update_listener_1d(1)
    g.aim = 0
    del mod.g
    with pytest.raises(NameError, match="name 'g' is not defined"):
        pool.update_listener_2d(1, 2)


def test_each_item_gets_the_current_maximum_distance(mod, host):
    pool = mod.SoundPool(50)
    items = [pool.play_stationary(name) for name in ("a.ogg", "b.ogg", "c.ogg")]
    items[0].update = Recorder(action=lambda *args: setattr(pool, "max_distance", 77))
    items[1].update = Recorder()
    items[2].update = Recorder()
    pool.update_listener_3d(0, 0, 0, 0)
    assert [item.update.calls[0][0][4] for item in items] == [50, 77, 77]


def test_failing_item_refresh_ends_the_walk_after_storing(mod, host):
    pool = mod.SoundPool()
    items = [pool.play_stationary(name) for name in ("a.ogg", "b.ogg", "c.ogg")]
    items[0].update = Recorder()
    items[1].update = raising(LookupError("refresh"))
    items[2].update = Recorder()
    with pytest.raises(LookupError):
        pool.update_listener_3d(7, 8, 9, 10)
    assert (pool.last_listener_x, pool.last_listener_y, pool.last_listener_z,
            pool.last_rotation) == (7, 8, 9, 10)
    assert len(items[0].update.calls) == 1 and items[2].update.calls == []


def test_listener_movement_places_positional_items(mod, host):
    host_module("globals").aim = 1
    pool = mod.SoundPool()
    pool.play_1d("a.ogg", 0, 10, False)
    pool.play_3d("b.ogg", 0, 0, 0, 10, 0, 0)
    pool.play_stationary("c.ogg")
    clear_log(host)
    pool.update_listener_3d(4, 5, 6, 90)
    assert args_of(host, "position_sound_custom_3d") == [
        ("sound1", 4, 0, 0, 10, 2, 0, 20.0, 2.0, 0, 0),
        ("sound2", 4, 5, 7, 10, 0, 0, 90, 20.0, 2.0, 5.0, 0, 0, 100, False),
    ]


# -- source movement and reconfiguration ------------------------------------

def test_update_sound_3d_moves_and_refreshes_against_stored_listener(mod, host):
    pool = mod.SoundPool()
    s = item_3d(pool)
    store_listener(pool)
    clear_log(host)
    assert pool.update_sound_3d(s, 10, 20, 30) is True
    assert (s.x, s.y, s.z) == (10, 20, 30)
    [placed] = args_of(host, "position_sound_custom_3d")
    assert placed[:8] == ("sound1", 1, 2, 3, 10, 20, 30, 90)
    assert (pool.last_listener_x, pool.last_rotation) == (1, 90)


def test_update_sound_1d_sets_integer_zeros_and_refreshes_once(mod, host):
    pool = mod.SoundPool(30)
    s = item_3d(pool)
    store_listener(pool)
    s.update = Recorder()
    assert pool.update_sound_1d(s, 7) is True
    assert (s.x, s.y, s.z) == (7, 0, 0)
    assert type(s.y) is int and type(s.z) is int
    assert s.update.calls == [(STORED + (30,), {})]


def test_short_source_forms_call_update_sound_3d_by_name(mod, host):
    pool = mod.SoundPool()
    s = object()
    pool.update_sound_3d = Recorder("moved")
    assert pool.update_sound_1d(s, 7) == "moved"
    assert pool.update_sound_2d(s, 1, 2) == "moved"
    assert pool.update_sound_3d.calls == [((s, 7, 0, 0), {}), ((s, 1, 2, 0), {})]
    assert all(type(v) is int for args, _ in pool.update_sound_3d.calls for v in args[1:])


@pytest.mark.parametrize("value", [-1, None, "stale", 2.5])
def test_update_sound_3d_turns_bad_items_into_false(mod, host, capsys, value):
    pool = mod.SoundPool()
    assert pool.update_sound_3d(value, 1, 2, 3) is False
    assert pool.update_sound_2d(value, 1, 2) is False
    assert pool.update_sound_1d(value, 1) is False
    assert capsys.readouterr() == ("", "")


class SlotsX:
    __slots__ = ("x",)


class GuardedX:
    """Takes `x` only through a setter, which refuses negative values."""

    def __init__(self):
        self.stored = []

    @property
    def x(self):
        return self.stored[-1]

    @x.setter
    def x(self, value):
        if value < 0:
            raise KeyboardInterrupt("x")
        self.stored.append(value)


class IntHandle(int):
    """A game's handle that is a number and takes attributes too."""

    def reset(self):
        self.was_reset = True


class NoStores:
    def __setattr__(self, name, value):
        raise LookupError(name)


# Objects that take the position partly or not at all; the stores made before
# the failure stay made.
FOREIGN_SOURCES = {
    "slots without y": (SlotsX, 5, lambda s: s.x == 5),
    "setter refusing x": (GuardedX, -5, lambda s: s.stored == [] and "y" not in vars(s)),
    "setter taking x": (GuardedX, 5, lambda s: s.stored == [5] and (vars(s)["y"], vars(s)["z"]) == (6, 7)),
    "no stores": (NoStores, 5, lambda s: vars(s) == {}),
    "int subclass": (lambda: IntHandle(-2), 5, lambda s: vars(s) == {"x": 5, "y": 6, "z": 7}),
}


@pytest.mark.parametrize("case", FOREIGN_SOURCES)
def test_update_sound_3d_on_foreign_objects(mod, host, capsys, case):
    cls, x, check = FOREIGN_SOURCES[case]
    pool = mod.SoundPool()
    s = cls()
    assert pool.update_sound_3d(s, x, 6, 7) is False
    assert check(s)
    assert capsys.readouterr() == ("", "")


class ResetByGetattr:
    def __init__(self):
        self.calls = 0

    def __getattr__(self, name):
        if name != "reset":
            raise AttributeError(name)
        return self.count

    def count(self):
        self.calls += 1


class ResetInterrupted:
    def reset(self):
        raise KeyboardInterrupt


class ResetNotCallable:
    reset = 5


@pytest.mark.parametrize("cls, result", [(ResetByGetattr, True), (ResetInterrupted, False),
                                         (ResetNotCallable, False), (lambda: IntHandle(-1), True)])
def test_destroy_sound_on_foreign_objects(mod, host, capsys, cls, result):
    pool = mod.SoundPool()
    s = cls()
    assert pool.destroy_sound(s) is result
    assert pool.destroy_sound(s) is result
    if isinstance(s, ResetByGetattr):
        assert s.calls == 2
    if isinstance(s, IntHandle):
        assert s.was_reset
    assert capsys.readouterr() == ("", "")


def test_update_sound_3d_failing_refresh_keeps_new_position(mod, host):
    pool = mod.SoundPool()
    s = item_3d(pool)
    s.update = raising(KeyError("refresh"))
    assert pool.update_sound_3d(s, 4, 5, 6) is False
    assert (s.x, s.y, s.z) == (4, 5, 6)


def played(pool, kind):
    if kind == "stationary":
        return pool.play_stationary("a.ogg")
    if kind == "1d":
        return pool.play_1d("a.ogg", 0, 10, False)
    if kind == "2d":
        return pool.play_2d("a.ogg", 0, 0, 10, 0, False)
    return pool.play_3d("a.ogg", 0, 0, 0, 10, 0, 0)


@pytest.mark.parametrize("kind, pitch, written", [
    ("stationary", 100, [("pan", 0), ("volume", 0), ("pitch", 100)]),
    ("stationary", 80, [("pan", 0), ("volume", 0), ("pitch", 80)]),
    ("1d", 100, []),
    ("1d", 90, [("pitch", 90)]),
    ("2d", 90, []),
    ("3d", 90, []),
])
def test_start_values_refresh_then_adjust_the_host(mod, host, kind, pitch, written):
    pool = mod.SoundPool()
    s = played(pool, kind)
    store_listener(pool)
    clear_log(host)
    real_update = s.update
    s.update = Recorder(action=lambda *args: (host.log.append(("update",)), real_update(*args)))
    assert pool.update_sound_start_values(s, 0, 0, pitch) is True
    assert (s.start_pan, s.start_volume, s.start_pitch) == (0, 0, pitch)
    assert s.update.calls == [(STORED + (50,), {})]
    assert sets(host, "sound1") == written
    # The direct adjustment comes after the refresh.
    assert host.log[0] == ("update",)


@pytest.mark.parametrize("is_3d, adjusted", [(False, True), (0, True), (0.0, True),
                                              (None, False), (True, False)])
def test_pitch_adjustment_needs_is_3d_equal_to_false(mod, host, is_3d, adjusted):
    pool = mod.SoundPool()
    s = played(pool, "1d")
    s.is_3d = is_3d
    clear_log(host)
    pool.update_sound_start_values(s, 0, 0, 70)
    assert sets(host, "sound1") == ([("pitch", 70)] if adjusted else [])


@pytest.mark.parametrize("operation, args", [
    ("update_sound_start_values", (0, 0, 100)),
    ("update_sound_range_1d", (1, 2)),
    ("update_sound_range_2d", (1, 2, 3, 4, 5)),
    ("update_sound_range_3d", (1, 2, 3, 4, 5, 6, 7)),
])
def test_start_values_and_ranges_raise_for_non_items(mod, host, operation, args):
    with pytest.raises(AttributeError):
        getattr(mod.SoundPool(), operation)(-1, *args)


@pytest.mark.parametrize("operation, args, ranges, rotation", [
    ("update_sound_range_1d", (3, 4), (3, 4, 0, 0, 0, 0), 0),
    ("update_sound_range_2d", (1, 2, 3, 4, 45), (1, 2, 3, 4, 0, 0), 45),
    ("update_sound_range_3d", (1, 2, 3, 4, 5, 6, 30), (1, 2, 3, 4, 5, 6), 30),
])
def test_range_update_refreshes_with_its_own_rotation(mod, host, operation, args, ranges,
                                                      rotation):
    pool = mod.SoundPool()
    s = item_3d(pool)
    store_listener(pool)
    s.update = Recorder()
    assert getattr(pool, operation)(s, *args) is True
    got = (s.left_range, s.right_range, s.backward_range, s.forward_range, s.lower_range,
           s.upper_range)
    assert got == ranges
    assert [type(v) for v in got] == [int] * 6
    assert s.update.calls == [(STORED[:3] + (rotation, 50), {})]
    assert pool.last_rotation == 90


def test_short_range_forms_call_the_full_form_by_name(mod, host):
    pool = mod.SoundPool()
    s = object()
    pool.update_sound_range_3d = Recorder("ranged")
    assert pool.update_sound_range_1d(s, 3, 4) == "ranged"
    assert pool.update_sound_range_2d(s, 1, 2, 3, 4, 45) == "ranged"
    assert pool.update_sound_range_3d.calls == [((s, 3, 4, 0, 0, 0, 0, 0), {}),
                                                ((s, 1, 2, 3, 4, 0, 0, 45), {})]


@pytest.mark.parametrize("operation, args, attrs", [
    ("update_sound_start_values", (1, -2, 80), ("start_pan", "start_volume", "start_pitch")),
    ("update_sound_range_3d", (1, 2, 3, 4, 5, 6, 0),
     ("left_range", "right_range", "backward_range", "forward_range", "lower_range",
      "upper_range")),
])
def test_reconfiguration_failing_refresh_propagates_with_values_written(mod, host, operation,
                                                                        args, attrs):
    pool = mod.SoundPool()
    s = item_3d(pool)
    s.update = raising(KeyError("refresh"))
    with pytest.raises(KeyError):
        getattr(pool, operation)(s, *args)
    assert tuple(getattr(s, name) for name in attrs) == args[:len(attrs)]
