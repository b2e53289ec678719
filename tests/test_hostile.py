"""Hostile callers and hosts: re-entrant host callbacks, lists and handles
changed under a running operation, numbers and flags whose operators raise
or answer with odd objects, attributes that vanish, module-level names
rebound from inside a call.

Whatever happens, the interpreter survives, and the outcome is what the
module does with ordinary Python semantics: a case is a scenario run from a
fresh host on the module under test and on the pure-Python twin, and the two
must agree on the result or the exception (type and message), on the whole
host log and on the exception lines that the refresh printed.
"""
import builtins
import contextlib
import io
import re
import traceback
import types

import pytest

import _simhost
import sound_pool_twin as twin

CAUGHT = (Exception, KeyboardInterrupt, SystemExit)
ADDRESS = re.compile(r" at 0x[0-9a-fA-F]+")


# -- running a scenario -------------------------------------------------------

def describe(value, classes):
    """``value`` as plain data that compares across the two implementations
    without running any operator of the objects inside it."""
    kind = type(value)
    if value is None or kind in (bool, int, str, bytes):
        return value
    if kind is float:
        return ("float", repr(value))
    if kind in (tuple, list):
        return (kind.__name__,) + tuple(describe(v, classes) for v in value)
    if isinstance(value, _simhost.HostObject):
        return ("host", _simhost.label(value))
    if isinstance(value, classes[0]):
        return ("item", _simhost.label(vars(value).get("handle", "no handle")))
    if isinstance(value, classes[1]):
        return ("pool",)
    text = ADDRESS.sub("", object.__repr__(value) if isinstance(value, types.FunctionType) else repr(value))
    return (kind.__name__, text.replace("sound_pool_twin", "sound_pool"))


def exception_lines(text):
    """The exception line of every traceback printed in ``text``."""
    found = []
    for block in text.split("Traceback (most recent call last):\n")[1:]:
        lines = [line for line in block.splitlines() if line and not line.startswith(" ")]
        found.append(lines[-1] if lines else "")
    return found


@contextlib.contextmanager
def namespace_kept(module):
    saved = dict(vars(module))
    try:
        yield
    finally:
        current = vars(module)
        for name in [name for name in current if name not in saved]:
            del current[name]
        current.update(saved)


def outcome(m, scenario):
    """(result or exception, host log, printed exception lines) of
    ``scenario(m, host)`` run on module ``m`` from a fresh host."""
    _simhost.reset()
    classes = (m.SoundPoolItem, m.SoundPool)
    printed = io.StringIO()
    with namespace_kept(m), contextlib.redirect_stderr(printed):
        try:
            got = ("returned", describe(scenario(m, _simhost), classes))
        except CAUGHT as exc:
            got = ("raised", type(exc).__name__, str(exc))
        log = describe(_simhost.log, classes)
    _simhost.reset()
    return got, log, exception_lines(printed.getvalue())


def agree(mod, scenario, expected, exact=True):
    """Runs ``scenario`` on ``mod``; its result kind (``"returned"``) or
    exception type name must be ``expected``; the compiled module must give
    what the twin gives (only the exception type when ``exact`` is False)."""
    got = outcome(mod, scenario)
    assert (got[0][0] if got[0][0] == "returned" else got[0][1]) == expected, got[0]
    if mod is not twin:
        oracle = outcome(twin, scenario)
        if exact:
            assert got[0] == oracle[0]
            assert got[2] == oracle[2]
            assert got[1] == oracle[1]
        else:
            assert got[0][:2] == oracle[0][:2]
    return got


# -- building blocks ----------------------------------------------------------

def once(action):
    """A hook that runs ``action`` with the call's arguments the first time."""
    done = []

    def hook(*args):
        if not done:
            done.append(True)
            action(*args)
    return hook


def always(action):
    return lambda *args: action(*args)


def on_handle(pool, member, action):
    """``action`` as a hook on ``member``, called with the host sound object
    concerned first (a player's members are given their sound object)."""
    if member not in ("playing", "add_effect"):
        return action

    def hook(player, *args):
        for s in pool.items:
            handle = vars(s).get("handle")
            if handle is not None and vars(handle).get("player") is player:
                return action(handle, *args)
        raise LookupError(player)
    return hook


def item_of(pool, handle):
    for s in pool.items:
        if vars(s).get("handle") is handle:
            return s
    raise LookupError(handle)


def summary(pool):
    """Items (by their host sound, with ``paused``), stored listener and countdown."""
    state = vars(pool)
    items = state.get("items", "no items")
    if isinstance(items, (list, tuple)):
        items = [(s, vars(s).get("paused")) if hasattr(s, "__dict__") else s for s in items]
    return (items, state.get("last_listener_x"), state.get("last_listener_y"),
            state.get("last_listener_z"), state.get("last_rotation"), state.get("clean_frequency"))


def three_3d(m, looping=False, max_distance=50):
    pool = m.SoundPool(max_distance)
    items = [pool.play_3d("a.ogg", 0, 0, 0, x, 0, 0, 0, looping) for x in (5, 10, 15)]
    return pool, items


def finished_and_audible(m, host):
    """A pool with three finished one-shot sounds and, last, an audible one."""
    pool = m.SoundPool()
    for name in ("a.ogg", "b.ogg", "c.ogg"):
        pool.play_stationary(name)
    host.tick(5)
    pool.play_stationary("d.ogg")
    return pool


def far_looping(m, host):
    """A pool whose looping 3-D sound at x 100 waits unloaded (listener at 0)."""
    pool = m.SoundPool()
    s = pool.play_3d("loop.ogg", 0, 0, 0, 100, 0, 0, 0, True)
    return pool, s


# -- re-entrant host callbacks --------------------------------------------------

def placement_moves_listener(m, host):
    pool, _ = three_3d(m)
    host.hooks["position_sound_custom_3d"] = once(lambda *a: pool.update_listener_3d(30, 0, 0, 90))
    pool.update_listener_3d(1, 2, 3, 0)
    return summary(pool)


def placement_moves_listener_forever(m, host):
    pool, _ = three_3d(m)
    host.recording = False
    host.hooks["position_sound_custom_3d"] = always(lambda *a: pool.update_listener_3d(30, 0, 0, 90))
    pool.update_listener_3d(1, 2, 3, 0)


def placement_moves_the_source(m, host):
    pool, items = three_3d(m)
    host.hooks["position_sound_custom_3d"] = once(lambda *a: pool.update_sound_3d(items[0], 60, 0, 0))
    return pool.update_sound_3d(items[0], 1, 1, 1), vars(items[0])["x"]


def playing_cleans_during_clean(m, host):
    pool = finished_and_audible(m, host)
    host.hooks["playing"] = once(lambda player: pool.clean_unused())
    pool.clean_frequency = -3
    pool.clean_unused()
    return summary(pool)


def playing_cleans_during_pause_all(m, host):
    pool = m.SoundPool()
    pool.play_stationary("a.ogg")
    host.tick(5)
    for name in ("b.ogg", "c.ogg", "d.ogg"):
        pool.play_stationary(name)
    pool.items.insert(1, pool.items.pop(0))  # the finished one second
    host.hooks["playing"] = once(lambda player: pool.clean_unused())
    pool.pause_all()
    return summary(pool)


def close_destroys_all(m, host):
    pool, _ = three_3d(m)
    host.hooks["close"] = once(lambda handle: pool.destroy_all())
    pool.destroy_all()
    return summary(pool)


def close_destroys_all_forever(m, host):
    pool, _ = three_3d(m)
    host.recording = False
    host.hooks["close"] = always(lambda handle: pool.destroy_all())
    pool.destroy_all()


def close_destroys_all_during_clean(m, host):
    pool = finished_and_audible(m, host)
    host.hooks["close"] = once(lambda handle: pool.destroy_all())
    pool.clean_unused()
    return summary(pool)


def close_destroys_the_item_being_reset(m, host):
    pool, items = three_3d(m)
    host.hooks["close"] = once(lambda handle: pool.destroy_sound(items[0]))
    return pool.destroy_sound(items[0]), summary(pool)


def load_plays_during_reload(m, host):
    pool, s = far_looping(m, host)
    host.hooks["load"] = once(lambda handle, *a: pool.play_3d("inner.ogg", 100, 0, 0, 100, 0, 0, 0, True))
    pool.update_listener_3d(100, 0, 0, 0)
    return summary(pool)


def load_moves_listener_away_during_reload(m, host):
    pool, s = far_looping(m, host)
    host.hooks["load"] = once(lambda handle, *a: pool.update_listener_3d(0, 0, 0, 0))
    pool.update_listener_3d(100, 0, 0, 0)
    return summary(pool), s.handle.player is None


def playing_resumes_during_pause(m, host):
    pool, items = three_3d(m)
    host.hooks["stop"] = once(lambda handle: pool.resume_sound(item_of(pool, handle)))
    return pool.pause_sound(items[1]), summary(pool)


def zone_lookup_destroys_new_sound(m, host):
    host.add_zone("reverb", (-50, 50, -50, 50, -50, 50))
    pool = m.SoundPool()
    host.hooks["get_reverb_at"] = once(lambda *a: pool.destroy_all())
    pool.play_stationary("first.ogg")
    return pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0), summary(pool)


def housekeeping_plays_during_play(m, host):
    pool = finished_and_audible(m, host)
    pool.clean_frequency = 1
    host.hooks["close"] = once(lambda handle: pool.play_1d("inner.ogg", 0, 3, False))
    return pool.play_2d("a.ogg", 0, 0, 1, 1, False), summary(pool)


REENTRANT = [
    ("placement moves the listener", placement_moves_listener, "returned"),
    ("placement moves the listener forever", placement_moves_listener_forever, "RecursionError"),
    ("placement moves the source", placement_moves_the_source, "returned"),
    ("playing() cleans during housekeeping", playing_cleans_during_clean, "returned"),
    ("playing() cleans during pause_all", playing_cleans_during_pause_all, "returned"),
    ("close() destroys all during destroy_all", close_destroys_all, "returned"),
    ("close() destroys all forever", close_destroys_all_forever, "RecursionError"),
    ("close() destroys all during housekeeping", close_destroys_all_during_clean, "returned"),
    ("close() destroys the item being reset", close_destroys_the_item_being_reset, "returned"),
    ("load() plays a sound during the reload", load_plays_during_reload, "returned"),
    ("load() moves the listener away", load_moves_listener_away_during_reload, "returned"),
    ("stop() resumes the sound being paused", playing_resumes_during_pause, "returned"),
    ("zone look-up destroys the pool", zone_lookup_destroys_new_sound, "returned"),
    ("housekeeping's close() plays", housekeeping_plays_during_play, "returned"),
]


@pytest.mark.parametrize("scenario, expected", [row[1:] for row in REENTRANT],
                         ids=[row[0] for row in REENTRANT])
def test_reentrant_callbacks(mod, scenario, expected):
    agree(mod, scenario, expected, exact=expected != "RecursionError")


# -- the items list changed during a walk ---------------------------------------

def appended(pool):
    return lambda *a: pool.play_stationary("late.ogg")


def cleared(pool):
    return lambda *a: pool.items.clear()


def rebound(pool):
    def action(*a):
        pool.items = []
    return action


def deleted(pool):
    def action(*a):
        del pool.items
    return action


def removed_current(pool):
    return lambda handle, *a: pool.items.remove(item_of(pool, handle))


def inserted_front(pool):
    return lambda *a: pool.items.insert(0, pool.items[-1])


MUTATIONS = {"append": appended, "clear": cleared, "rebind": rebound, "delete": deleted,
             "remove current": removed_current, "insert at front": inserted_front}

# walk -> (prepare the pool, host member whose hook mutates, the walk itself)
WALKS = {
    "pause_all": ("playing", lambda pool: pool.pause_all()),
    "resume_all": ("play", lambda pool: pool.resume_all()),
    "destroy_all": ("close", lambda pool: pool.destroy_all()),
    "update_listener_3d": ("position_sound_custom_3d", lambda pool: pool.update_listener_3d(2, 1, 0, 0)),
    "clean_unused": ("close", lambda pool: pool.clean_unused()),
}


def walk_scenario(walk, mutation):
    member, run_walk = WALKS[walk]

    def scenario(m, host):
        pool = m.SoundPool()
        for x in (1, 2, 3):
            pool.play_2d("a.ogg", 0, 0, x, 0, False)
        if walk == "resume_all":
            for s in pool.items:
                pool.pause_sound(s)
        if walk == "clean_unused":
            host.tick(5)
        host.hooks[member] = once(on_handle(pool, member, MUTATIONS[mutation](pool)))
        run_walk(pool)
        return summary(pool)
    return scenario


@pytest.mark.parametrize("mutation", MUTATIONS)
@pytest.mark.parametrize("walk", WALKS)
def test_items_changed_during_a_walk(mod, walk, mutation):
    agree(mod, walk_scenario(walk, mutation), "returned")


class Lying(list):
    """A list whose length claims one entry more than it holds."""

    def __len__(self):
        return list.__len__(self) + 1


class Doubling(list):
    """A list that shows every entry twice when iterated."""

    def __iter__(self):
        for entry in list.__iter__(self):
            yield entry
            yield entry


class Refusing(list):
    """A list that refuses to give up entries or take new ones."""

    def remove(self, value):
        raise RuntimeError("kept")

    def append(self, value):
        raise RuntimeError("full")


def with_items(kind, walk):
    def scenario(m, host):
        pool = m.SoundPool()
        for x in (1, 2):
            pool.play_2d("a.ogg", 0, 0, x, 0, False)
        host.tick(5)
        pool.items = kind(pool.items)
        result = walk(pool)
        return result, summary(pool)
    return scenario


ODD_ITEMS = [
    ("lying length, pause_all", Lying, lambda pool: pool.pause_all(), "IndexError"),
    ("lying length, destroy_all", Lying, lambda pool: pool.destroy_all(), "IndexError"),
    ("lying length, listener", Lying, lambda pool: pool.update_listener_1d(3), "IndexError"),
    ("lying length, housekeeping", Lying, lambda pool: pool.clean_unused(), "returned"),
    ("doubled entries, housekeeping", Doubling, lambda pool: pool.clean_unused(), "returned"),
    ("refusing list, housekeeping", Refusing, lambda pool: pool.clean_unused(), "returned"),
    ("refusing list, play", Refusing, lambda pool: pool.play_2d("b.ogg", 0, 0, 0, 0, False), "RuntimeError"),
    ("tuple, pause_all", tuple, lambda pool: pool.pause_all(), "returned"),
    ("tuple, housekeeping", tuple, lambda pool: pool.clean_unused(), "returned"),
    ("tuple, play", tuple, lambda pool: pool.play_1d("b.ogg", 0, 0, False), "AttributeError"),
    ("None, listener", lambda items: None, lambda pool: pool.update_listener_3d(0, 0, 0, 0), "TypeError"),
    ("None, resume_all", lambda items: None, lambda pool: pool.resume_all(), "TypeError"),
    ("None, housekeeping", lambda items: None, lambda pool: pool.clean_unused(), "TypeError"),
    ("generator, housekeeping", lambda items: (s for s in items), lambda pool: pool.clean_unused(),
     "TypeError"),
]


@pytest.mark.parametrize("kind, walk, expected", [row[1:] for row in ODD_ITEMS],
                         ids=[row[0] for row in ODD_ITEMS])
def test_items_that_are_not_a_plain_list(mod, kind, walk, expected):
    agree(mod, with_items(kind, walk), expected)


# -- handles deleted or replaced mid-call ---------------------------------------

def drop_handle(pool):
    def action(handle, *a):
        del item_of(pool, handle).handle
    return action


def null_handle(pool):
    def action(handle, *a):
        item_of(pool, handle).handle = None
    return action


def fresh_handle(pool, m):
    def action(handle, *a):
        item_of(pool, handle).handle = m.sound.sound()
    return action


def loaded_handle(pool, m):
    def action(handle, *a):
        new = m.sound.sound()
        new.load("other.ogg", False, False)
        item_of(pool, handle).handle = new
    return action


HANDLE_CHANGES = {"delete": lambda pool, m: drop_handle(pool), "None": lambda pool, m: null_handle(pool),
                  "fresh": fresh_handle, "loaded": loaded_handle}

# operation -> (host member hooked, operation)
HANDLE_OPS = {
    "reload (load)": ("load", lambda pool, s: pool.update_listener_3d(100, 0, 0, 0)),
    "unload (close)": ("close", lambda pool, s: pool.update_listener_3d(-200, 0, 0, 0)),
    "placement": ("position_sound_custom_3d", lambda pool, s: pool.update_sound_3d(s, 99, 0, 0)),
    "start values": ("position_sound_custom_3d",
                     lambda pool, s: pool.update_sound_start_values(s, 1, -1, 90)),
    "pause_sound": ("playing", lambda pool, s: pool.pause_sound(s)),
    "sound_is_playing": ("playing", lambda pool, s: pool.sound_is_playing(s)),
    "resume_sound": ("position_sound_custom_3d", lambda pool, s: pool.resume_sound(s)),
    "destroy_sound": ("close", lambda pool, s: pool.destroy_sound(s)),
    "reset": ("close", lambda pool, s: s.reset()),
    "housekeeping": ("playing", lambda pool, s: pool.clean_unused()),
}


def handle_scenario(op, change):
    member, run_op = HANDLE_OPS[op]

    def scenario(m, host):
        pool = m.SoundPool()
        if op.startswith("reload"):
            s = pool.play_3d("loop.ogg", 0, 0, 0, 100, 0, 0, 0, True)
            s.alhrtf = True
        else:
            s = pool.play_3d("loop.ogg", 0, 0, 0, 5, 0, 0, 0, not op.startswith("housekeeping"))
        if op == "resume_sound":
            pool.pause_sound(s)
        if op == "start values":
            s.is_3d = 0  # placed on the line, and its pitch adjusted directly
        if op == "housekeeping":
            host.tick(5)
        action = HANDLE_CHANGES[change](pool, m)
        host.hooks[member] = once(on_handle(pool, member, action))
        return run_op(pool, s), s, summary(pool)
    return scenario


HANDLE_EXPECTED = {
    ("reload (load)", "delete"): "AttributeError",
    ("reload (load)", "None"): "AttributeError",
    ("start values", "delete"): "AttributeError",
    ("start values", "None"): "AttributeError",
    ("pause_sound", "delete"): "AttributeError",
    ("pause_sound", "None"): "AttributeError",
    ("pause_sound", "fresh"): "AttributeError",
    ("sound_is_playing", "delete"): "AttributeError",
    ("sound_is_playing", "None"): "AttributeError",
    ("sound_is_playing", "fresh"): "AttributeError",
    ("resume_sound", "delete"): "AttributeError",
    ("resume_sound", "fresh"): "AttributeError",
}


@pytest.mark.parametrize("change", HANDLE_CHANGES)
@pytest.mark.parametrize("op", HANDLE_OPS)
def test_handle_changed_mid_call(mod, op, change):
    agree(mod, handle_scenario(op, change), HANDLE_EXPECTED.get((op, change), "returned"))
