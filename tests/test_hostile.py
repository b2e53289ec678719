"""Hostile callers and hosts: re-entrant host callbacks, lists and handles
changed under a running operation, numbers and flags whose operators raise
or answer with odd objects, attributes that vanish, module-level names
rebound from inside a call, classes and instance storage changed under a
running operation, methods deleted from their class while they run.

Whatever happens, the interpreter survives, and the outcome is what the
module does with ordinary Python semantics: a case is a scenario run from a
fresh host on the module under test and on the pure-Python twin, and the two
must agree on the result or the exception (type and message), on the whole
host log and on the exception lines that the refresh printed.
"""
import builtins
import contextlib
import copy
import functools
import gc
import importlib
import io
import os
import random
import re
import sys
import threading
import time
import traceback
import types
import weakref

import pytest

import _simhost
import globals as host_globals
import sound_pool_twin as twin
from helpers import run_child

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
        return ("item", describe(_simhost.label(vars(value).get("handle", "no handle")), classes))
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
    what the twin gives (only the exception and its message when ``exact`` is
    False)."""
    got = outcome(mod, scenario)
    assert (got[0][0] if got[0][0] == "returned" else got[0][1]) == expected, got[0]
    if mod is not twin:
        oracle = outcome(twin, scenario)
        if exact:
            assert got[0] == oracle[0]
            assert got[2] == oracle[2]
            assert got[1] == oracle[1]
        else:
            assert got[0] == oracle[0]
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
    host.hooks["position_sound_custom_3d"] = lambda *a: pool.update_listener_3d(30, 0, 0, 90)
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
    host.hooks["close"] = lambda handle: pool.destroy_all()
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


def stop_resumes_during_pause(m, host):
    pool, items = three_3d(m)
    host.hooks["stop"] = once(lambda handle: pool.resume_sound(item_of(pool, handle)))
    return pool.pause_sound(items[1]), summary(pool)


def pause_cycles_through_a_replaced_query(m, host):
    # No Python frame of the pool's own between the calls.
    pool, items = three_3d(m)
    pool.sound_is_active = functools.partial(m.SoundPool.pause_sound, pool)
    pool.pause_sound(items[0])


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
    ("stop() resumes the sound being paused", stop_resumes_during_pause, "returned"),
    ("pause_sound's query is pause_sound", pause_cycles_through_a_replaced_query, "RecursionError"),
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

# walk -> (host member whose hook changes the list, the walk)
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
    # Walked by len() and [i], which a mapping keyed by position answers.
    ("dict by position, pause_all", lambda items: dict(enumerate(items)), lambda pool: pool.pause_all(),
     "returned"),
    ("dict by position, destroy_all", lambda items: dict(enumerate(items)), lambda pool: pool.destroy_all(),
     "returned"),
    ("dict by position, listener", lambda items: dict(enumerate(items)),
     lambda pool: pool.update_listener_2d(1, 1), "returned"),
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


# -- numbers whose operators misbehave ------------------------------------------

class Unbool:
    """Answers every comparison and every sum with itself and has no truth value."""

    def __bool__(self):
        raise ValueError("no truth value")

    def _self(self, other):
        return self

    __lt__ = __le__ = __gt__ = __ge__ = __eq__ = __ne__ = _self
    __add__ = __radd__ = __sub__ = __rsub__ = __iadd__ = _self
    __hash__ = object.__hash__

    def __repr__(self):
        return "Unbool()"


UNBOOL = Unbool()


class Spiteful(float):
    """A float whose order comparisons answer with an object without truth value."""

    def _unbool(self, other):
        return UNBOOL

    __lt__ = __le__ = __gt__ = __ge__ = _unbool

    def __repr__(self):
        return "Spiteful(%s)" % float.__repr__(self)


class Shifty(int):
    """An int whose sums and differences come out as text."""

    def _text(self, other):
        return "shifty"

    __add__ = __radd__ = __sub__ = __rsub__ = _text

    def __repr__(self):
        return "Shifty(%d)" % int(self)


class NoSums(float):
    """A float that refuses to be added or subtracted."""

    def _refuse(self, other):
        raise ArithmeticError("no sums")

    __add__ = __radd__ = __sub__ = __rsub__ = _refuse

    def __repr__(self):
        return "NoSums(%s)" % float.__repr__(self)


class OffByOne(int):
    """An int whose sums and differences are one more than they should be."""

    def __add__(self, other):
        return int(self) + other + 1

    def __radd__(self, other):
        return other + int(self) + 1

    def __sub__(self, other):
        return int(self) - other + 1

    def __rsub__(self, other):
        return other - int(self) + 1

    def __repr__(self):
        return "OffByOne(%d)" % int(self)


class NoEquality(int):
    """An int whose equality raises."""

    def _refuse(self, other):
        raise LookupError("no equality")

    __eq__ = __ne__ = _refuse
    __hash__ = int.__hash__

    def __repr__(self):
        return "NoEquality(%d)" % int(self)


NUMBERS = {
    "nan": float("nan"),
    "inf": float("inf"),
    "10**30": 10 ** 30,
    "2**53+1": 2 ** 53 + 1,
    "2.0**53": float(2 ** 53),
    "1e308": 1e308,
    "2**30-1": 2 ** 30 - 1,
    "2**30": 2 ** 30,
    "-2**30": -(2 ** 30),
    "-0.0": -0.0,
    "1e16": 1e16,
    "True": True,
    "unbool": UNBOOL,
    "spiteful": Spiteful(60.0),
    "shifty": Shifty(7),
    "no sums": NoSums(7.5),
    "off by one": OffByOne(49),
    "no equality": NoEquality(2000),
}


def pool_with_sounds(m):
    """A pool with a looping 3-D sound at (5, 0, 0) and a 1-D sound at 3."""
    pool = m.SoundPool()
    s3 = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
    s1 = pool.play_1d("b.ogg", 0, 3, False)
    return pool, s3, s1


def num_op(body):
    def op(m, host, v):
        pool, s3, s1 = pool_with_sounds(m)
        return body(m, host, v, pool, s3, s1), summary(pool)
    return op


NUMBER_OPS = {
    "1-D play, listener": num_op(lambda m, h, v, p, s3, s1: p.play_1d("c.ogg", v, 5, True)),
    "1-D play, source": num_op(
        lambda m, h, v, p, s3, s1: p.play_extended_1d("c.ogg", 0, v, 2, 3, False, 0, 0, 0, 100)),
    "2-D play, listener y": num_op(lambda m, h, v, p, s3, s1: p.play_2d("c.ogg", 0, v, 5, 5, True)),
    "3-D play, source z": num_op(lambda m, h, v, p, s3, s1: p.play_3d("c.ogg", 0, 0, 0, 5, 5, v, 0, True)),
    "3-D play, listener x": num_op(lambda m, h, v, p, s3, s1: p.play_3d("c.ogg", v, 0, 0, 5, 5, 5)),
    "3-D play, range": num_op(lambda m, h, v, p, s3, s1: p.play_extended_3d(
        "c.ogg", 0, 0, 0, 70, 0, 0, 0, v, 1, 0, 0, 0, 0, False, v, 0, 0, 100, False)),
    "stationary start values": num_op(
        lambda m, h, v, p, s3, s1: p.play_stationary_extended("c.ogg", False, v, v, v, v)),
    "3-D distance": num_op(
        lambda m, h, v, p, s3, s1: m.SoundPoolItem(x=5, y=v, is_3d=True).get_total_distance(v, 0, 1)),
    "1-D distance": num_op(
        lambda m, h, v, p, s3, s1: m.SoundPoolItem(x=v, left_range=2).get_total_distance(0, v, v)),
    "listener move": num_op(lambda m, h, v, p, s3, s1: p.update_listener_3d(v, 0, v, v)),
    "source move": num_op(lambda m, h, v, p, s3, s1: (p.update_sound_3d(s3, v, v, 0),
                                                      p.update_sound_1d(s1, v))),
    "range change": num_op(lambda m, h, v, p, s3, s1: p.update_sound_range_2d(s3, v, 0, 0, v, 45)),
    "start values": num_op(lambda m, h, v, p, s3, s1: p.update_sound_start_values(s1, v, v, v)),
    "maximum distance": num_op(lambda m, h, v, p, s3, s1: (
        setattr(p, "max_distance", v), p.update_listener_1d(60), p.play_3d("c.ogg", 0, 0, 0, 60, 0, 0, 0, True))),
    "stored listener, resume": num_op(lambda m, h, v, p, s3, s1: (
        p.pause_sound(s3), setattr(p, "last_listener_x", v), p.resume_sound(s3))),
    "aim": num_op(lambda m, h, v, p, s3, s1: (setattr(host_globals, "aim", v), p.update_listener_2d(1, 1))),
}


@pytest.mark.parametrize("value", NUMBERS.values(), ids=NUMBERS)
@pytest.mark.parametrize("op", NUMBER_OPS.values(), ids=NUMBER_OPS)
def test_odd_numbers(mod, op, value):
    got = outcome(mod, lambda m, host: op(m, host, value))
    assert got[0][0] == "returned" or got[0][1] in (
        "TypeError", "ValueError", "ArithmeticError", "LookupError", "OverflowError"), got[0]
    if mod is not twin:
        assert got == outcome(twin, lambda m, host: op(m, host, value))


W = 2 ** 49 - 1
FAR = 2 ** 55
WIDE_BOXES = {
    # (x, y, z), (left, right, backward, forward, lower, upper), listener, max_distance
    "wide ints everywhere": ((W, -W, W), (W,) * 6, (-W, W, -W), FAR),
    "wide ints, listener floats": ((W, -W, W), (W, 1, W, 2, W, 3), (-W - 0.5, W + 0.25, 0.5), FAR),
    "ints at the edge of machine doubles": ((2 ** 49, -W, 2 ** 50), (W, 2 ** 52, 1, 1, 2 ** 52, 0),
                                            (-(2 ** 52), 2 ** 53 - 1, -(2 ** 53) + 1), FAR),
    "beyond a double's integers": ((2 ** 53 + 1, 0, 0), (1, 2 ** 53, 0, 0, 0, 0),
                                   (-(2 ** 53) - 3, 0.0, 2 ** 53 + 0.0), FAR),
    "wide ints inside the box": ((2 ** 40, 2 ** 41, -(2 ** 42)), (2 ** 45,) * 6,
                                 (2 ** 40 + 3, 2 ** 41 - 1.5, -(2 ** 42)), FAR),
    # 2**53 + 3 rounds up to the float 2.0**53 + 4: compared as doubles they
    # would be equal, and the sound would not count as beyond the maximum.
    "a float just beyond a wide maximum": ((0, 0, 0), (0,) * 6, (2.0 ** 53 + 4, 0, 0), 2 ** 53 + 3),
}


@pytest.mark.parametrize("coords, ranges, listener, max_distance", WIDE_BOXES.values(),
                         ids=WIDE_BOXES)
def test_wide_ints_keep_their_exact_sums(mod, coords, ranges, listener, max_distance):
    # Every bound, clamp and gap of ints stays an exact int, and a float
    # meets the int's exact value, however wide the ints.
    def scenario(m, host):
        item = m.SoundPoolItem(x=coords[0], y=coords[1], z=coords[2], left_range=ranges[0],
                               right_range=ranges[1], backward_range=ranges[2],
                               forward_range=ranges[3], lower_range=ranges[4],
                               upper_range=ranges[5], is_3d=True)
        flat = m.SoundPoolItem(x=coords[0], left_range=ranges[0], right_range=ranges[1])
        pool = m.SoundPool(max_distance=max_distance)
        played = pool.play_extended_3d("w.ogg", *listener, *coords, 0, *ranges[:4], ranges[5],
                                       ranges[4], True, 0, 0, 0, 100, False)
        pool.update_listener_3d(listener[2], listener[0], listener[1], 0)
        pool.update_sound_3d(played, coords[1], coords[2], coords[0])
        return (item.get_total_distance(*listener), flat.get_total_distance(*listener),
                item.get_total_distance(*reversed(listener)), summary(pool))
    agree(mod, scenario, "returned")


# -- flags whose truth value or equality misbehaves ------------------------------

class BadBool:
    """``__bool__`` answers with an int, which the interpreter refuses."""

    def __bool__(self):
        return 2

    def __repr__(self):
        return "BadBool()"


class EqualsAnything:
    """Equal to everything (``== True`` and ``== False`` both hold), truthy."""

    def __eq__(self, other):
        return True

    __hash__ = object.__hash__

    def __repr__(self):
        return "EqualsAnything()"


class UnboolEquality:
    """Equality answers with an object that has no truth value."""

    def __eq__(self, other):
        return UNBOOL

    __ne__ = __eq__
    __hash__ = object.__hash__

    def __repr__(self):
        return "UnboolEquality()"


FLAGS = {
    "unbool": UNBOOL,
    "bad bool": BadBool(),
    "no equality": NoEquality(1),
    "equals anything": EqualsAnything(),
    "unbool equality": UnboolEquality(),
    "nan": float("nan"),
    "2": 2,
    "empty text": "",
}


def flag_use(body):
    def use(m, host, v):
        pool, s3, s1 = pool_with_sounds(m)
        return body(m, host, v, pool, s3, s1), summary(pool)
    return use


FLAG_USES = {
    "stationary looping": flag_use(lambda m, h, v, p, s3, s1: p.play_stationary("c.ogg", v)),
    "2-D far looping": flag_use(lambda m, h, v, p, s3, s1: p.play_2d("c.ogg", 0, 0, 90, 0, v)),
    "3-D far looping": flag_use(lambda m, h, v, p, s3, s1: p.play_3d("c.ogg", 0, 0, 0, 90, 0, 0, 0, v)),
    "1-D looping": flag_use(lambda m, h, v, p, s3, s1: p.play_1d("c.ogg", 0, 9, v)),
    "item looping, refresh": flag_use(lambda m, h, v, p, s3, s1: (
        setattr(s3, "looping", v), p.update_listener_1d(90), p.update_listener_1d(0))),
    "item looping, housekeeping": flag_use(lambda m, h, v, p, s3, s1: (
        setattr(s1, "looping", v), h.tick(5), p.clean_unused())),
    "item paused": flag_use(lambda m, h, v, p, s3, s1: (
        setattr(s3, "paused", v), p.pause_sound(s3), p.resume_sound(s3))),
    "item paused, reload": flag_use(lambda m, h, v, p, s3, s1: (
        p.update_listener_1d(90), setattr(s3, "paused", v), p.update_listener_1d(0))),
    "item stationary": flag_use(lambda m, h, v, p, s3, s1: (
        setattr(s1, "stationary", v), p.update_listener_1d(4))),
    "item is_3d": flag_use(lambda m, h, v, p, s3, s1: (
        setattr(s1, "is_3d", v), p.update_sound_start_values(s1, 1, 2, 3))),
    "alhrtf": flag_use(lambda m, h, v, p, s3, s1: p.play_3d("whiz.ogg", 0, 0, 0, 5, 0, 0, 0, True, False, v)),
    "persistent": flag_use(lambda m, h, v, p, s3, s1: p.play_stationary("c.ogg", False, v)),
}


@pytest.mark.parametrize("value", FLAGS.values(), ids=FLAGS)
@pytest.mark.parametrize("use", FLAG_USES.values(), ids=FLAG_USES)
def test_odd_flags(mod, use, value):
    got = outcome(mod, lambda m, host: use(m, host, value))
    assert got[0][0] == "returned" or got[0][1] in ("TypeError", "ValueError", "LookupError"), got[0]
    if mod is not twin:
        assert got == outcome(twin, lambda m, host: use(m, host, value))


# -- attributes deleted from items and pools --------------------------------------

ITEM_ATTRIBUTES = ["handle", "filename", "looping", "paused", "x", "z", "is_3d", "stationary",
                   "start_pitch", "alhrtf", "pan_step"]

ITEM_OPS = {
    "listener leaves and returns": lambda p, s: (p.update_listener_1d(90), p.update_listener_1d(0)),
    "listener within": lambda p, s: p.update_listener_3d(1, 1, 1, 0),
    "housekeeping": lambda p, s: (s.handle.stop(), p.clean_unused()),
    "pause_all, resume_all": lambda p, s: (p.pause_all(), p.resume_all()),
    "resume out of range": lambda p, s: (p.pause_sound(s), setattr(p, "last_listener_x", 90),
                                         p.resume_sound(s)),
    "start values": lambda p, s: p.update_sound_start_values(s, 1, -1, 90),
    "source move": lambda p, s: p.update_sound_3d(s, 2, 2, 2),
    "destroy_sound": lambda p, s: p.destroy_sound(s),
    "queries": lambda p, s: (p.sound_is_active(s), p.sound_is_playing(s)),
}


def without_item_attribute(attribute, op):
    def scenario(m, host):
        pool = m.SoundPool()
        s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
        delattr(s, attribute)
        return ITEM_OPS[op](pool, s), s, summary(pool)
    return scenario


@pytest.mark.parametrize("op", ITEM_OPS)
@pytest.mark.parametrize("attribute", ITEM_ATTRIBUTES)
def test_item_attribute_deleted(mod, attribute, op):
    got = outcome(mod, without_item_attribute(attribute, op))
    assert got[0][0] == "returned" or got[0][1] == "AttributeError", got[0]
    if mod is not twin:
        assert got == outcome(twin, without_item_attribute(attribute, op))


# -- handles and players that answer `== None` themselves ------------------------

class NoneByEquality:
    """Equal to None by its own ``__eq__``, and not unequal to it."""

    def __eq__(self, other):
        return other is None

    def __ne__(self, other):
        return other is not None

    __hash__ = object.__hash__

    def __repr__(self):
        return "NoneByEquality()"


class RefusesNone:
    """Its comparisons raise."""

    def _refuse(self, other):
        raise LookupError("no comparison")

    __eq__ = __ne__ = _refuse
    __hash__ = object.__hash__

    def __repr__(self):
        return "RefusesNone()"


class ForgetsOnCompare:
    """Deletes the attribute that holds it, its last reference, when compared,
    then answers unequal; its ``player`` is what it replaced."""

    def __init__(self, owner, name):
        self.owner, self.name = owner, name
        self.player = getattr(owner, name, None)

    def __eq__(self, other):
        owner, self.owner = self.owner, None
        if owner is not None and self.name in vars(owner):
            delattr(owner, self.name)
        return False

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = object.__hash__

    def __repr__(self):
        return "ForgetsOnCompare()"


ODD_NONES = {
    "equal to None": lambda owner, name: NoneByEquality(),
    "comparison raises": lambda owner, name: RefusesNone(),
    "forgets itself": ForgetsOnCompare,
}


def with_odd_none(where, make, op):
    def scenario(m, host):
        pool = m.SoundPool()
        s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
        owner = s if where == "handle" else s.handle
        setattr(owner, where, make(owner, where))
        return ITEM_OPS[op](pool, s), s, summary(pool)
    return scenario


@pytest.mark.parametrize("op", ITEM_OPS)
@pytest.mark.parametrize("make", ODD_NONES.values(), ids=ODD_NONES)
@pytest.mark.parametrize("where", ["handle", "player"])
def test_handle_or_player_with_its_own_none_test(mod, where, make, op):
    got = outcome(mod, with_odd_none(where, make, op))
    assert got[0][0] == "returned" or got[0][1] in ("AttributeError", "LookupError"), got[0]
    if mod is not twin:
        assert got == outcome(twin, with_odd_none(where, make, op))


POOL_ATTRIBUTES = ["items", "max_distance", "pan_step", "last_listener_x", "last_rotation",
                   "clean_frequency"]

POOL_OPS = {
    "1-D play": lambda p, s: p.play_1d("b.ogg", 0, 3, True),
    "3-D play": lambda p, s: p.play_3d("b.ogg", 0, 0, 0, 90, 0, 0, 0, True),
    "stationary play": lambda p, s: p.play_stationary("b.ogg"),
    "listener move": lambda p, s: p.update_listener_3d(1, 2, 3, 4),
    "resume": lambda p, s: (p.pause_sound(s), p.resume_sound(s)),
    "source move": lambda p, s: (p.update_sound_3d(s, 1, 1, 1), p.update_sound_range_1d(s, 1, 1)),
    "housekeeping": lambda p, s: p.clean_unused(),
}


def without_pool_attribute(attribute, op):
    def scenario(m, host):
        pool = m.SoundPool()
        s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
        delattr(pool, attribute)
        return POOL_OPS[op](pool, s), summary(pool)
    return scenario


@pytest.mark.parametrize("op", POOL_OPS)
@pytest.mark.parametrize("attribute", POOL_ATTRIBUTES)
def test_pool_attribute_deleted(mod, attribute, op):
    got = outcome(mod, without_pool_attribute(attribute, op))
    assert got[0][0] == "returned" or got[0][1] == "AttributeError", got[0]
    if mod is not twin:
        assert got == outcome(twin, without_pool_attribute(attribute, op))


# -- module-level names rebound from inside a call --------------------------------

def rebinding(m, host, member, name, value=None, then=None):
    """Hooks ``member`` so that it deletes the module-level ``name`` (or
    binds it to ``value``), then runs ``then`` (for instance to raise)."""
    def action(*args):
        if value is None:
            vars(m).pop(name, None)
        else:
            vars(m)[name] = value(m) if callable(value) and not isinstance(value, type) else value
        if then is not None:
            then()
    host.hooks[member] = once(action)


def fail():
    raise ValueError("load failed")


def zones(host):
    for kind in ("reverb", "echo", "eaxreverb"):
        host.add_zone(kind, (-50, 50, -50, 50, -50, 50))


def fake_positioning(m):
    return types.SimpleNamespace(position_sound_custom_3d=lambda *args: _simhost.log.append(("fake", len(args))))


def fake_sound_module(m):
    def sound():
        return types.SimpleNamespace(player=None, source=None, close=lambda: _simhost.log.append(("fake close",)),
                                     load=lambda *args: _simhost.log.append(("fake load",) + args))
    return types.SimpleNamespace(sound=sound)


def fake_world(m):
    g = host_globals

    def get_echo_at(x, y, z):
        _simhost.log.append(("fake echo", x, y, z))
        return types.SimpleNamespace(_delay=1, _LRdelay=2, _damping=3, _feedback=4, _spread=5)
    return types.SimpleNamespace(get_reverb_at=g.get_reverb_at, get_echo_at=get_echo_at,
                                 get_eaxreverb_at=g.get_eaxreverb_at, aim=0, me=g.me)


def subclass_of_item(m):
    return type("SoundPoolItem", (vars(m)["SoundPoolItem"],), {"marker": True})


def printing_fails(m):
    def print_exc():
        raise OSError("cannot print")
    return types.SimpleNamespace(print_exc=print_exc)


def item_class_gone_during_housekeeping(m, host):
    pool = finished_and_audible(m, host)
    pool.clean_frequency = 1
    rebinding(m, host, "close", "SoundPoolItem")
    return pool.play_2d("a.ogg", 0, 0, 1, 1, False)


def item_class_replaced_during_housekeeping(m, host):
    pool = finished_and_audible(m, host)
    pool.clean_frequency = 1
    rebinding(m, host, "close", "SoundPoolItem", subclass_of_item)
    s = pool.play_3d("a.ogg", 0, 0, 0, 1, 1, 1)
    return s, type(s).__name__, getattr(s, "marker", None)


def sound_gone_during_destroy_all(m, host):
    pool, _ = three_3d(m)
    rebinding(m, host, "close", "sound")
    return pool.destroy_all()


def sound_replaced_before_build(m, host):
    pool = finished_and_audible(m, host)
    pool.clean_frequency = 1
    rebinding(m, host, "close", "sound", fake_sound_module)
    return pool.play_stationary("a.ogg"), pool.play_1d("b.ogg", 0, 1, True), summary(pool)


def positioning_gone_during_load(m, host):
    pool = m.SoundPool()
    rebinding(m, host, "load", "sound_positioning")
    return pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0)


def positioning_from_builtins(m, host):
    pool = m.SoundPool()
    rebinding(m, host, "load", "sound_positioning")
    builtins.sound_positioning = fake_positioning(m)
    try:
        return pool.play_1d("a.ogg", 0, 5, False), pool.update_listener_3d(1, 2, 3, 4)
    finally:
        del builtins.sound_positioning


def world_gone_during_effects(m, host):
    zones(host)
    pool = m.SoundPool()
    rebinding(m, host, "get_reverb_at", "g")
    return pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0)


def world_replaced_during_effects(m, host):
    zones(host)
    pool = m.SoundPool()
    rebinding(m, host, "get_reverb_at", "g", fake_world)
    return pool.play_stationary("a.ogg"), pool.play_3d("b.ogg", 0, 0, 0, 5, 0, 0)


def slot_class_gone_during_look_up(m, host):
    zones(host)
    pool = m.SoundPool()
    rebinding(m, host, "get_reverb_at", "EFXslot")
    return pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0)


def slot_class_replaced_by_an_effect(m, host):
    zones(host)
    pool = m.SoundPool()
    rebinding(m, host, "get_echo_at", "EFXslot", lambda m: vars(m)["echo"])
    return pool.play_stationary("a.ogg")


def effect_class_gone_during_slot(m, host):
    zones(host)
    pool = m.SoundPool()
    rebinding(m, host, "EFXslot", "reverb")
    return pool.play_stationary("a.ogg")


def echo_class_not_callable(m, host):
    zones(host)
    pool = m.SoundPool()
    rebinding(m, host, "set_effect", "echo", 42)
    return pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0)


def traceback_gone_during_reload(m, host):
    pool, s = far_looping(m, host)
    rebinding(m, host, "load", "traceback", then=fail)
    return pool.update_listener_3d(100, 0, 0, 0)


def traceback_that_cannot_print(m, host):
    pool, s = far_looping(m, host)
    rebinding(m, host, "load", "traceback", printing_fails, then=fail)
    return pool.update_listener_3d(100, 0, 0, 0)


def traceback_gone_after_print(m, host):
    pool, s = far_looping(m, host)
    host.faults["load"] = ValueError("load failed")
    rebinding(m, host, "position_sound_custom_3d", "traceback")
    return pool.update_listener_3d(100, 0, 0, 0), s.handle.player


NAMESPACE = [
    ("item class deleted by housekeeping", item_class_gone_during_housekeeping, "NameError"),
    ("item class replaced by housekeeping", item_class_replaced_during_housekeeping, "returned"),
    ("sound deleted during destroy_all", sound_gone_during_destroy_all, "NameError"),
    ("sound replaced before an item is built", sound_replaced_before_build, "returned"),
    ("sound_positioning deleted during load", positioning_gone_during_load, "NameError"),
    ("sound_positioning found in builtins", positioning_from_builtins, "returned"),
    ("g deleted during effects", world_gone_during_effects, "NameError"),
    ("g replaced during effects", world_replaced_during_effects, "returned"),
    ("EFXslot deleted during look-up", slot_class_gone_during_look_up, "NameError"),
    ("EFXslot replaced by an effect class", slot_class_replaced_by_an_effect, "AttributeError"),
    ("reverb deleted while the slot is made", effect_class_gone_during_slot, "NameError"),
    ("echo bound to a number", echo_class_not_callable, "TypeError"),
    ("traceback deleted by a failing reload", traceback_gone_during_reload, "NameError"),
    ("traceback that cannot print", traceback_that_cannot_print, "OSError"),
    ("traceback deleted after printing", traceback_gone_after_print, "returned"),
]


@pytest.mark.parametrize("scenario, expected", [row[1:] for row in NAMESPACE],
                         ids=[row[0] for row in NAMESPACE])
def test_module_names_rebound_mid_operation(mod, scenario, expected):
    got = agree(mod, scenario, expected)
    if expected == "NameError":
        assert re.fullmatch(r"name '\w+' is not defined", got[0][2])


# -- attribute access watched, descriptors and replaced methods ---------------------

def spying(cls):
    """A subclass that logs every attribute read and write of its instances,
    so that the order and number of accesses can be compared."""
    def __getattribute__(self, name):
        if not name.startswith("__"):
            _simhost.log.append(("get", cls.__name__, name))
        return object.__getattribute__(self, name)

    def __setattr__(self, name, value):
        _simhost.log.append(("put", cls.__name__, name))
        object.__setattr__(self, name, value)
    return type(cls.__name__, (cls,), {"__getattribute__": __getattribute__, "__setattr__": __setattr__})


def watched_workload(m, host):
    zones(host)
    vars(m)["SoundPoolItem"] = spying(vars(m)["SoundPoolItem"])
    pool = spying(m.SoundPool)(2000)
    host.unloadable.add("bad.ogg")
    results = [
        pool.play_stationary("a.ogg", True),
        pool.play_stationary_extended(b"data", 1, 2, 0.5, -1, 90),
        pool.play_1d("b.ogg", 0, 3, True),
        pool.play_1d("bad.ogg", 0, 3, True),
        pool.play_extended_1d("c.ogg", 0, 3000, 1, 1, True, 0, 0, 0, 100),
        pool.play_2d("d.ogg", 0, 0, 4, 4, False),
        pool.play_2d("e.ogg", 0, 0, 4000, 4, False),
        pool.play_3d("whiz.ogg", 0, 0, 0, 5, 5, 5, 90, True, False, True),
        pool.play_extended_3d("f.ogg", 0, 0, 0, 3000, 5, 5, 0, 1, 1, 1, 1, 1, 1, True, 0, 0, 0, 100, False),
    ]
    s = pool.items[2]
    results += [
        pool.sound_is_playing(s), pool.pause_sound(s), pool.resume_sound(s), pool.pause_all(),
        pool.resume_all(), pool.update_listener_3d(2500, 0, 0, 45), pool.update_listener_2d(1, 1),
        pool.update_sound_3d(s, 7, 7, 7), pool.update_sound_start_values(s, 1, -2, 95),
        pool.update_sound_start_values(pool.items[0], 1, -2, 95),
        pool.update_sound_range_2d(s, 1, 2, 3, 4, 45), pool.destroy_sound(pool.items[1]),
        pool.clean_unused(), pool.destroy_all(), pool.clean_unused(),
    ]
    return results


METHOD_NAMES = {"update", "get_total_distance", "update_listener_position", "reset", "clean_unused",
                "sound_is_active", "sound_is_playing", "pause_sound", "resume_sound", "update_sound_3d",
                "update_sound_range_3d", "update_listener_3d", "play_extended_1d", "play_extended_2d",
                "play_extended_3d", "play_stationary_extended"}


def accesses(log):
    """The attribute reads and writes of a watched log, and, apart, how many
    times methods were looked up between one host call and the next."""
    plain, lookups, counts = [], [], {}
    for entry in log:
        if entry[1] == "get" and entry[3] in METHOD_NAMES:
            counts[entry[3]] = counts.get(entry[3], 0) + 1
            continue
        if entry[1] == "call":
            lookups.append(sorted(counts.items()))
            counts = {}
        plain.append(entry)
    return plain, lookups + [sorted(counts.items())]


def test_attribute_accesses_follow_the_steps(mod):
    """Every read and write of a pool's and an item's attributes, in order,
    across all operations, as the twin makes them; method look-ups are
    compared by number between host calls (their place among the argument
    reads is checked apart, below)."""
    got = outcome(mod, watched_workload)
    assert got[0][0] == "returned", got[0]
    plain, lookups = accesses(got[1][1:])
    assert ("tuple", "get", "SoundPoolItem", "alhrtf") in plain
    assert ("tuple", "put", "SoundPool", "clean_frequency") in plain
    if mod is not twin:
        oracle = outcome(twin, watched_workload)
        assert got[0] == oracle[0]
        twin_plain, twin_lookups = accesses(oracle[1][1:])
        assert plain == twin_plain
        assert lookups == twin_lookups


def method_swapped_while_arguments_are_read(m, host):
    """Reading the pool's ``max_distance`` (or stored listener) replaces the
    item's ``update`` (or ``get_total_distance``). A call written
    ``s.update(..., self.max_distance)`` looks the method up before it reads
    its arguments, so the method found before the swap is the one called."""
    def swap(pool):
        for s in vars(pool).get("items", ()):
            vars(s)["update"] = lambda *args: _simhost.log.append(("swapped update",) + args)
            vars(s)["get_total_distance"] = lambda *args: _simhost.log.append(("swapped distance",) + args) or 0

    def stored(name):
        def get(self):
            swap(self)
            return vars(self)["_" + name]

        def put(self, value):
            vars(self)["_" + name] = value
        return property(get, put)

    Pool = type("SoundPool", (m.SoundPool,), {"max_distance": stored("max_distance"),
                                               "last_listener_x": stored("last_listener_x")})
    results = []
    for call in (lambda pool, s: pool.resume_sound(s), lambda pool, s: pool.update_sound_3d(s, 1, 1, 1),
                 lambda pool, s: pool.update_sound_start_values(s, 0, 0, 100),
                 lambda pool, s: pool.update_sound_range_1d(s, 1, 1),
                 lambda pool, s: pool.play_1d("b.ogg", 0, 1, False),
                 lambda pool, s: pool.update_listener_1d(2)):
        pool = Pool()
        s = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
        vars(s).pop("update", None)
        vars(s).pop("get_total_distance", None)
        vars(s)["paused"] = True
        results.append(call(pool, s))
    return results


def test_methods_are_looked_up_before_their_arguments(mod):
    agree(mod, method_swapped_while_arguments_are_read, "returned")


def item_claiming_int(m, host):
    """An item whose ``__class__`` claims ``int`` is still an item: the
    integer test looks at the object's type and reads nothing."""
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg")
    s.__class__ = type("Claiming", (type(s),), {"__class__": property(lambda self: int)})
    return pool.sound_is_active(s), pool.sound_is_playing(s), pool.pause_sound(s)


def text_claiming_bytes(m, host):
    """A text file name whose ``__class__`` claims ``bytes`` is still text:
    housekeeping runs and the host is told the name is not bytes."""
    Text = type("Text", (str,), {"__class__": property(lambda self: bytes)})
    pool = m.SoundPool()
    pool.play_stationary("done.ogg")
    host.tick(5)
    pool.clean_frequency = 1
    pool.play_stationary(Text("a.ogg"))
    swept = pool.clean_frequency
    pool.play_1d(Text("b.ogg"), 0, 0, False)
    return [entry[3][2] for entry in host.calls("load")], swept


def item_class_swapped_while_keywords_are_read(m, host):
    """``SoundPoolItem(pan_step=self.pan_step, ...)`` looks the class up
    before it reads the pool's values, so a swap made by that read comes too
    late for this play."""
    original = m.SoundPoolItem
    Other = type("Other", (original,), {})

    def swapping(self):
        m.SoundPoolItem = Other
        return 20.0
    Pool = type("SoundPool", (m.SoundPool,), {"pan_step": property(swapping, lambda self, value: None)})
    try:
        first = Pool().play_1d("a.ogg", 0, 0, False)
        second = Pool().play_2d("b.ogg", 0, 0, 0, 0, False)
    finally:
        m.SoundPoolItem = original
    return type(first).__name__, type(second).__name__


TYPE_TESTS = [
    ("item claiming int", item_claiming_int, (True, True, True)),
    ("text claiming bytes", text_claiming_bytes, ([False, False, False], 8)),
    ("class swapped while keywords are read", item_class_swapped_while_keywords_are_read,
     ("SoundPoolItem", "Other")),
]


@pytest.mark.parametrize("scenario, result", [row[1:] for row in TYPE_TESTS], ids=[row[0] for row in TYPE_TESTS])
def test_type_tests_and_class_look_up_read_nothing_else(mod, scenario, result):
    got = agree(mod, scenario, "returned")
    assert got[0][1] == describe(result, (mod.SoundPoolItem, mod.SoundPool))


class Counting:
    """A data descriptor that serves an attribute from a side table and
    counts its reads into the host log."""

    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, obj, owner=None):
        if obj is None:
            return self
        _simhost.log.append(("descriptor", self.name))
        return obj.__dict__["_" + self.name]

    def __set__(self, obj, value):
        obj.__dict__["_" + self.name] = value


def class_changed_between_calls(m, host):
    """A subclass whose class attributes change between calls: the next
    call must see the change (no stale view of the class)."""
    Item = type("SoundPoolItem", (m.SoundPoolItem,), {})
    vars(m)["SoundPoolItem"] = Item
    pool = m.SoundPool()
    s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
    seen = [s.get_total_distance(0, 0, 0)]
    for _ in range(3):
        pool.update_listener_3d(1, 0, 0, 0)
    Item.x = Counting()
    Item.x.__set_name__(Item, "x")
    s.x = 40
    seen.append(s.get_total_distance(0, 0, 0))
    pool.update_listener_3d(1, 0, 0, 0)
    del Item.x
    vars(s)["x"] = 30
    seen.append(s.get_total_distance(0, 0, 0))
    Item.get_total_distance = lambda self, *args: 99
    pool.update_listener_1d(0)
    seen.append(pool.play_3d("b.ogg", 0, 0, 0, 5, 0, 0, 0, False))
    del Item.get_total_distance
    s.__dict__ = dict(vars(s), z=10)
    seen.append(s.get_total_distance(0, 0, 0))
    del s.alhrtf
    Item.__getattr__ = lambda self, name: 7 if name == "alhrtf" else object.__getattribute__(self, name)
    pool.update_listener_1d(90)
    pool.update_listener_1d(0)
    return seen, s.handle.player.alhrtf if s.handle.player is not None else None


class LoggedY:
    """A data descriptor in front of the item's own ``y``, logging each read."""

    def __get__(self, obj, owner=None):
        if obj is None:
            return self
        _simhost.log.append(("read y",))
        return vars(obj)["y"]

    def __set__(self, obj, value):
        vars(obj)["y"] = value


def classes_that_count(m, host):
    """Game classes that count in class attributes, so that every play (and,
    for the host sound class, every sound made) gives them a new version; on
    alternate rounds a descriptor stands in front of ``y`` for one round. Each
    read after such a change must see the class as it now is."""
    import sound

    class Counted(sound.sound):
        __slots__ = ()
        made = 0

        def __init__(self):
            super().__init__()
            Counted.made += 1

    class Item(m.SoundPoolItem):
        made = 0

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.number = Item.made
            Item.made += 1

    class Pool(m.SoundPool):
        plays = 0

        def play_3d(self, *args):
            Pool.plays += 1
            return super().play_3d(*args)

    vars(m)["SoundPoolItem"] = Item
    vars(m)["sound"] = types.SimpleNamespace(sound=Counted)
    pool = Pool(12)
    seen = []
    for round in range(6):
        s = pool.play_3d("a.ogg", 0, 0, 0, round * 3, 2, 0, 0, True)
        if round % 2:
            Item.y = LoggedY()
        pool.update_listener_3d(1, 1, 0, 0)
        seen.append((s.get_total_distance(0, 0, 0), pool.sound_is_active(s), s.number))
        pool.update_sound_3d(s, round, 1, 0)
        if round % 2:
            del Item.y
        pool.update_listener_3d(16, 0, 0, 0)
        seen.append([(t.x, t.y, t.handle.player is not None) for t in pool.items])
    return seen, Item.made, Pool.plays, Counted.made


def items_of_many_classes(m, host):
    """One pool holds items of more game subclasses than the module keeps
    ready at once, met in turn by every walk; partway, one class puts a
    descriptor in front of ``y`` and another gets a ``__getattr__``."""
    classes = [type("SoundPoolItem", (m.SoundPoolItem,), {"kind": k}) for k in range(7)]
    pool = m.SoundPool(9)
    for i in range(21):
        vars(m)["SoundPoolItem"] = classes[i % 7]
        pool.play_3d("a.ogg", 0, 0, 0, i % 11, i % 3, 0, 0, True)
    seen = []
    for frame in range(6):
        if frame == 2:
            classes[3].y = LoggedY()
            classes[5].__getattr__ = lambda self, name: 7 if name == "alhrtf" else object.__getattribute__(self, name)
        if frame == 4:
            del classes[3].y
        pool.update_listener_3d(frame * 2, 1, 0, 0)
        for s in pool.items[frame::5]:
            pool.update_sound_3d(s, s.x + 1, s.y, 0)
        seen.append([(s.kind, s.get_total_distance(1, 1, 0), s.handle.player is not None) for s in pool.items])
    return seen


def classes_with_getattr(m, host):
    """Items and host sound objects of classes with a ``__getattr__`` of their
    own, which the interpreter calls only when the ordinary read fails: it
    gives 1-D items an ``alhrtf``, and stands in for a property of ``z`` whose
    getter raises AttributeError on some items. Partway, the item class gets
    a ``__getattribute__`` of its own and then loses its ``__getattr__``."""
    calls = []

    class Item(m.SoundPoolItem):
        def __getattr__(self, name):
            calls.append(name)
            if name in ("alhrtf", "z"):
                return 0
            raise AttributeError(name)

    class Sound(type(m.SoundPoolItem().handle)):
        def __getattr__(self, name):
            calls.append("sound " + name)
            raise AttributeError(name)

    def z_get(self):
        if self.x % 2:
            raise AttributeError("z")
        return vars(self)["z"]

    real_sound = vars(m)["sound"]

    class Host:
        sound = Sound

    vars(m)["SoundPoolItem"] = Item
    vars(m)["sound"] = Host
    pool = m.SoundPool(9)
    for i in range(6):
        pool.play_1d("a.ogg", 0, i, True)
        pool.play_3d("a.ogg", 0, 0, 0, i, 1, 0, 0, True)
    vars(m)["sound"] = real_sound
    seen = []
    for frame in range(6):
        if frame == 1:
            Item.z = property(z_get, lambda self, v: vars(self).__setitem__("z", v))
        if frame == 3:
            Item.__getattribute__ = lambda self, name: object.__getattribute__(self, name)
        if frame == 4:
            del Item.__getattr__
            del Item.z
        try:
            pool.update_listener_3d(frame * 4, 1, 0, 0)
            for s in pool.items[frame::4]:
                seen.append(pool.update_sound_3d(s, s.x + 1, 1, 0))
        except AttributeError as e:
            seen.append(str(e))
        seen.append([(s.x, vars(s).get("z"), s.handle.player is not None, pool.sound_is_playing(s))
                     for s in pool.items])
    return seen, calls


def own_dicts_in_many_orders(m, host):
    """Items whose attributes live in dictionaries of their own, each in
    another order, so that where one item keeps a name says nothing of the
    next; partway, names are deleted and stored again at the end."""
    pool = m.SoundPool(9)
    for i in range(8):
        s = pool.play_3d("a.ogg", 0, 0, 0, i, i % 3, 0, 0, True)
        pairs = list(vars(s).items())
        random.Random(i).shuffle(pairs)
        s.__dict__ = dict(pairs)
    seen = []
    for frame in range(5):
        if frame == 2:
            for s in pool.items[::2]:
                x = s.x
                del s.x
                del s.handle
                s.x = x + 1
        if frame == 3:
            for s in pool.items[::2]:
                s.handle = type(pool.items[1].handle)()
        try:
            pool.update_listener_3d(frame * 3, 1, 0, 0)
        except AttributeError as exc:
            seen.append(str(exc))
        seen.append([(s.x, s.get_total_distance(1, 1, 0), vars(s).get("handle") is not None) for s in pool.items])
    return seen


def dicts_made_by_vars(m, host):
    """Items whose attributes moved into a dict when a game read ``vars()``
    or copied them; partway, names are deleted, stored again, and joined by
    names of the game's own, and one class puts a descriptor in front of
    ``y``."""
    Item = type("SoundPoolItem", (m.SoundPoolItem,), {})
    vars(m)["SoundPoolItem"] = Item
    pool = m.SoundPool(9)
    for i in range(6):
        s = pool.play_3d("a.ogg", 0, 0, 0, i, i % 3, 0, 0, True)
        if i % 3:
            vars(s)
    pool.items.append(copy.copy(pool.items[0]))
    seen = []
    for frame in range(6):
        if frame == 1:
            for s in pool.items[::2]:
                del s.y
        if frame == 2:
            for s in pool.items[::2]:
                s.y = 4
                s.owner = "game"
        if frame == 3:
            for k, s in enumerate(pool.items):
                for n in range(k * 2):
                    setattr(s, "field%d" % n, n)
        if frame == 4:
            Item.y = LoggedY()
        seen.append(attempts(lambda: pool.update_listener_3d(frame * 3, 1, 0, 0),
                             *[lambda s=s: (s.x, s.get_total_distance(1, 1, 0)) for s in pool.items]))
    return seen


def attempts(*calls):
    """The result of each call, or its exception as (type name, message)."""
    results = []
    for call in calls:
        try:
            results.append(call())
        except CAUGHT as exc:
            results.append((type(exc).__name__, str(exc)))
    return results


def methods_replaced_on_instances(m, host):
    pool = m.SoundPool()
    s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
    s.update_listener_position = lambda *args: _simhost.log.append(("own placement",) + args)
    results = attempts(lambda: pool.update_listener_3d(1, 2, 3, 4))
    s.get_total_distance = lambda *args: UNBOOL
    results += attempts(lambda: pool.update_listener_3d(1, 2, 3, 4), lambda: pool.update_sound_3d(s, 1, 1, 1),
                        lambda: (pool.pause_sound(s), pool.resume_sound(s)))
    del s.get_total_distance
    pool.sound_is_active = lambda s: 1
    results += attempts(lambda: pool.pause_sound(s), lambda: pool.pause_all())
    pool.clean_unused = None
    pool.clean_frequency = 1
    results += attempts(lambda: pool.play_1d("b.ogg", 0, 1, False))
    s.__init__ = lambda **kw: _simhost.log.append(("own init", kw))
    results += attempts(lambda: pool.destroy_sound(s))
    s.update = 5
    results += attempts(lambda: pool.update_sound_3d(s, 2, 2, 2), lambda: pool.update_listener_1d(0),
                        lambda: pool.update_sound_range_1d(s, 1, 1))
    return results


def handle_with_traps(m, host):
    """A handle whose ``player`` read deletes the item's handle, and a player
    whose ``playing`` and ``rolloff`` fight back."""
    pool = m.SoundPool(2000)
    s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)

    class Player:
        def playing(self):
            pool.items.clear()
            return UNBOOL

        @property
        def rolloff(self):
            return 1.0

        @rolloff.setter
        def rolloff(self, value):
            _simhost.log.append(("rolloff", value))
            del s.handle

    class Handle:
        close = play = play_looped = stop = lambda self: _simhost.log.append(("trap call",))

        @property
        def player(self):
            _simhost.log.append(("player read",))
            return Player()

    def again(call):
        def run():
            s.handle = Handle()
            pool.items[:] = [s]
            return call()
        return run
    return attempts(again(lambda: pool.update_listener_3d(1, 1, 1, 0)), again(lambda: pool.sound_is_active(s)),
                    again(lambda: pool.clean_unused()))


class Plain:
    """A plain class of the caller's, unrelated to the module's classes."""


def foreign_selves(m, host):
    """The methods are plain functions of their classes: called unbound with
    another object as ``self``, or on an instance whose class was switched,
    they work on whatever attributes that object has."""
    pool = m.SoundPool()
    s = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
    fake = Plain()
    vars(fake).update(vars(s))
    fake_pool = Plain()
    vars(fake_pool).update(vars(pool))
    switched = m.SoundPoolItem(filename="b.ogg", x=3)
    Item, Pool = m.SoundPoolItem, m.SoundPool
    return attempts(
        lambda: Item.update(fake, 1, 1, 1, 0, 50),
        lambda: Item.get_total_distance(fake, 9, 9, 9),
        lambda: Item.update_listener_position(fake, 1, 2, 3, 4),
        lambda: Item.__init__(fake, filename="c.ogg", x=7),
        lambda: (Item.__init__(fake_pool), sorted(vars(fake_pool))),
        lambda: Item.reset(fake),
        lambda: Item.update(5, 1, 1, 1, 0, 50),
        lambda: Item.__init__(5),
        lambda: Pool.__init__(fake, 10),
        lambda: Pool.update_listener_3d(fake_pool, 1, 2, 3, 4),
        lambda: Pool.clean_unused(fake_pool),
        lambda: Pool.play_1d(fake_pool, "d.ogg", 0, 1, True),
        lambda: Pool.pause_sound(pool, fake),
        lambda: Pool.update_listener_1d(s, 1),
        lambda: Pool.play_stationary(s, "e.ogg"),
        lambda: Item.update(pool, 1, 1, 1, 0, 50),
        lambda: (setattr(switched, "__class__", Pool), Pool.__init__(switched), switched.play_2d(
            "f.ogg", 0, 0, 1, 1, False), switched.update_listener_1d(3)),
        lambda: (setattr(switched, "__class__", Item), switched.update(1, 0, 0, 0, 50), switched.reset()),
        lambda: (setattr(s, "__class__", Pool), pool.update_listener_1d(2)),
    ), summary(pool)


POOL_NAMES = ["max_distance", "pan_step", "volume_step", "behind_pitch_decrease", "items", "last_listener_x",
              "last_listener_y", "last_listener_z", "last_rotation", "clean_frequency"]


def pool_properties_added_mid_walk(m, host):
    """The pool's class gains a property for every pool attribute while the
    pool walks its items: later reads go through the properties."""
    Pool = type("SoundPool", (m.SoundPool,), {})
    pool = Pool()
    for x in (1, 2, 3):
        pool.play_3d("a.ogg", 0, 0, 0, x, 0, 0, 0, True)

    def add(*args):
        for name in POOL_NAMES:
            setattr(Pool, name, logged_property(name))
    host.hooks["position_sound_custom_3d"] = once(add)
    return attempts(lambda: pool.update_listener_3d(1, 1, 1, 0), lambda: pool.pause_all(),
                    lambda: pool.resume_all(), lambda: pool.play_1d("b.ogg", 0, 90, True),
                    lambda: pool.update_sound_3d(pool.items[0], 5, 5, 5), lambda: pool.clean_unused())


ACCESS = [
    ("methods called on foreign objects", foreign_selves, "returned"),
    ("pool properties added mid-walk", pool_properties_added_mid_walk, "returned"),
    ("class changed between calls", class_changed_between_calls, "returned"),
    ("classes that count", classes_that_count, "returned"),
    ("items of many classes", items_of_many_classes, "returned"),
    ("classes with __getattr__", classes_with_getattr, "returned"),
    ("own dicts in many orders", own_dicts_in_many_orders, "returned"),
    ("dicts made by vars()", dicts_made_by_vars, "returned"),
    ("methods replaced on instances", methods_replaced_on_instances, "returned"),
    ("handle with traps", handle_with_traps, "returned"),
]


@pytest.mark.parametrize("scenario, expected", [row[1:] for row in ACCESS], ids=[row[0] for row in ACCESS])
def test_descriptors_and_replaced_methods(mod, scenario, expected):
    agree(mod, scenario, expected)


def fresh(name):
    """A new instance of a module, with classes of its own: what a case does
    to them cannot reach the instance the other tests use."""
    saved = sys.modules.pop(name, None)
    try:
        return importlib.import_module(name)
    finally:
        if saved is None:
            sys.modules.pop(name, None)
        else:
            sys.modules[name] = saved


def own(name):
    return lambda *args: _simhost.log.append(("own " + name,) + args[:2]) or 0


def shadowed_under_keys_made_at_run_time(m, host):
    """Instance attributes whose names were built at run time (not interned,
    as keys read from a file or copied with ``update()`` are) take the place
    of the methods of the same name all the same."""
    pool = m.SoundPool()
    s = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    for _ in range(3):
        pool.update_listener_1d(0)
    for name in ("update", "get_total_distance", "reset", "update_listener_position"):
        vars(s)["".join(name)] = own(name)
    for name in ("update_listener_3d", "sound_is_active", "clean_unused"):
        vars(pool)["".join(name)] = own(name)
    pool.clean_frequency = 1
    return attempts(lambda: pool.update_listener_1d(2), lambda: pool.pause_sound(s),
                    lambda: (setattr(s, "paused", True), pool.resume_sound(s)), lambda: pool.destroy_all(),
                    lambda: pool.play_stationary("b.ogg"))


def assigned_after_a_run_time_key(m, host):
    """Once some item held a run-time spelling of ``update``, an ordinary
    assignment of ``update`` on another item still takes the method's place."""
    pool = m.SoundPool()
    first = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    vars(first)["".join("update")] = own("update of the first")
    second = pool.play_2d("b.ogg", 0, 0, 1, 1, True)
    second.update = own("update of the second")
    second.get_total_distance = own("distance of the second")
    pool.update_listener_1d(2)
    pool.pause_sound(second)
    return pool.resume_sound(second)


@pytest.mark.parametrize("scenario", [shadowed_under_keys_made_at_run_time, assigned_after_a_run_time_key])
def test_methods_shadowed_under_keys_made_at_run_time(mod, scenario):
    expected = outcome(fresh(twin.__name__), scenario)
    assert expected[0][0] == "returned"
    assert [entry for entry in expected[1][1:] if str(entry[1]).startswith("own ")]
    assert outcome(fresh(mod.__name__), scenario) == expected


# -- tracebacks -------------------------------------------------------------------

def test_printed_traceback_of_a_failing_reload_names_update(mod, host, capsys):
    pool = mod.SoundPool()
    s = pool.play_3d("loop.ogg", 0, 0, 0, 100, 0, 0, 0, True)
    host.faults["load"] = ValueError("cannot open loop.ogg")
    assert pool.update_listener_1d(100) is None
    err = capsys.readouterr().err
    assert err.startswith("Traceback (most recent call last):\n")
    assert re.search(r'^  File "[^"]+", line \d+, in update$', err, re.MULTILINE), err
    assert err.endswith("ValueError: cannot open loop.ogg\n")
    assert exception_lines(err) == ["ValueError: cannot open loop.ogg"]
    # The refresh carried on: placement (nothing loaded, so no host call) and restart.
    assert host.calls("play_looped")[-1][1] == _simhost.label(s.handle)


def item_loaded(m, **keywords):
    s = m.SoundPoolItem(filename="a.ogg", **keywords)
    s.handle.load("a.ogg", False, False)
    return s


def with_items_none(call):
    def run(m, host):
        pool = m.SoundPool()
        pool.items = [None]
        return call(pool)
    return run


def failing_pool_init(m, host):
    def refuse(self, value):
        raise RuntimeError("no items here")
    Pool = type("SoundPool", (m.SoundPool,), {"items": property(lambda self: [], refuse)})
    return Pool()


def with_bad_aim(call):
    def run(m, host):
        host_globals.aim = "high"
        pool = m.SoundPool()
        pool.play_stationary("a.ogg")
        return call(pool)
    return run


def play_failing(call, member):
    def run(m, host):
        host.faults[member] = RuntimeError("host refuses")
        return call(m.SoundPool())
    return run


def via_replaced(name, call):
    def run(m, host):
        pool = m.SoundPool()

        def refuse(*args):
            raise RuntimeError("replaced " + name)
        setattr(pool, name, refuse)
        return call(pool)
    return run


def sound_fault(m, host):
    host.faults["sound"] = RuntimeError("no sound objects")
    return m.SoundPoolItem()


def close_fault(m, host):
    s = m.SoundPoolItem()
    host.faults["close"] = RuntimeError("close refused")
    return s.reset()


FAILURES = {
    "SoundPoolItem.__init__": sound_fault,
    "reset": close_fault,
    "update": lambda m, host: item_loaded(m, x="text").update(0, 0, 0, 0, 50),
    "update_listener_position": lambda m, host: item_loaded(m, x="text").update_listener_position(0, 0, 0, 0),
    "get_total_distance": lambda m, host: m.SoundPoolItem(x="text").get_total_distance(0, 0, 0),
    "SoundPool.__init__": failing_pool_init,
    "play_stationary": play_failing(lambda pool: pool.play_stationary("a.ogg"), "play"),
    "play_stationary_extended": play_failing(
        lambda pool: pool.play_stationary_extended("a.ogg", 0, 0, 0, 0, 100), "play"),
    "play_1d": play_failing(lambda pool: pool.play_1d("a.ogg", 0, 1, False), "play"),
    "play_extended_1d": play_failing(
        lambda pool: pool.play_extended_1d("a.ogg", 0, 1, 0, 0, True, 0, 0, 0, 100), "play_looped"),
    "play_2d": play_failing(lambda pool: pool.play_2d("a.ogg", 0, 0, 1, 1, False), "position_sound_custom_3d"),
    "play_extended_2d": play_failing(
        lambda pool: pool.play_extended_2d("a.ogg", 0, 0, 1, 1, 0, 0, 0, 0, False, 0, 0, 0, 100), "play"),
    "play_3d": play_failing(lambda pool: pool.play_3d("a.ogg", 0, 0, 0, 1, 1, 1), "load"),
    "play_extended_3d": play_failing(
        lambda pool: pool.play_extended_3d("a.ogg", 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, False, 0, 0, 0, 100,
                                           False), "get_reverb_at"),
    "sound_is_active": lambda m, host: m.SoundPool().sound_is_active(None),
    "sound_is_playing": lambda m, host: m.SoundPool().sound_is_playing(0.5),
    "pause_sound": lambda m, host: m.SoundPool().pause_sound("item"),
    "resume_sound": lambda m, host: m.SoundPool().resume_sound(-1),
    "pause_all": with_items_none(lambda pool: pool.pause_all()),
    "resume_all": with_items_none(lambda pool: pool.resume_all()),
    "destroy_all": with_items_none(lambda pool: pool.destroy_all()),
    "update_listener_1d": with_bad_aim(lambda pool: pool.update_listener_1d(0)),
    "update_listener_2d": with_bad_aim(lambda pool: pool.update_listener_2d(0, 0)),
    "update_listener_3d": with_bad_aim(lambda pool: pool.update_listener_3d(0, 0, 0, 0)),
    "update_sound_1d": via_replaced("update_sound_3d", lambda pool: pool.update_sound_1d(None, 1)),
    "update_sound_2d": via_replaced("update_sound_3d", lambda pool: pool.update_sound_2d(None, 1, 2)),
    "update_sound_start_values": lambda m, host: m.SoundPool().update_sound_start_values(-1, 0, 0, 100),
    "update_sound_range_1d": lambda m, host: m.SoundPool().update_sound_range_1d(-1, 1, 2),
    "update_sound_range_2d": lambda m, host: m.SoundPool().update_sound_range_2d(-1, 1, 2, 3, 4, 5),
    "update_sound_range_3d": lambda m, host: m.SoundPool().update_sound_range_3d(-1, 1, 2, 3, 4, 5, 6, 7),
    "clean_unused": with_items_none(lambda pool: pool.clean_unused()),
}


def frames(m, scenario):
    """(exception type, names of the traceback's frames) of a failing scenario."""
    _simhost.reset()
    with namespace_kept(m):
        try:
            scenario(m, _simhost)
        except Exception as exc:
            return type(exc).__name__, [frame.name for frame in traceback.extract_tb(exc.__traceback__)]
        finally:
            _simhost.reset()
    raise AssertionError("the scenario did not fail")


@pytest.mark.parametrize("method", FAILURES)
def test_escaping_exception_names_the_method(mod, method):
    kind, names = frames(mod, FAILURES[method])
    assert method.rpartition(".")[2] in names, names
    if mod is not twin:
        assert (kind, names) == frames(twin, FAILURES[method])


def nested(setup, fault, call):
    def run(m, host):
        pool = m.SoundPool()
        s = setup(pool)
        if fault:
            host.faults[fault] = RuntimeError("refused")
        return call(pool, s)
    return run


def with_text(attribute):
    def setup(pool):
        s = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
        setattr(s, attribute, "text")
        return s
    return setup


NESTED = {
    "listener, refresh, distance": nested(with_text("x"), None, lambda pool, s: pool.update_listener_1d(3)),
    "resume, distance": nested(with_text("y"), None, lambda pool, s: (
        setattr(s, "paused", True), pool.resume_sound(s))),
    "3-D play, distance": nested(lambda pool: None, None, lambda pool, s: pool.play_3d(
        "a.ogg", 0, 0, 0, "text", 0, 0)),
    "pause_all, queries": nested(lambda pool: pool.play_stationary("a.ogg"), "playing",
                                 lambda pool, s: pool.pause_all()),
    "range, refresh, placement": nested(lambda pool: pool.play_2d("a.ogg", 0, 0, 1, 1, True),
                                        "position_sound_custom_3d",
                                        lambda pool, s: pool.update_sound_range_2d(s, 1, 1, 1, 1, 0)),
    "play, housekeeping": nested(lambda pool: (pool.play_stationary("a.ogg"), setattr(pool, "clean_frequency", 1)),
                                 "playing", lambda pool, s: pool.play_stationary("b.ogg")),
    "destroy_all, reset, constructor": nested(lambda pool: pool.play_stationary("a.ogg"), "sound",
                                              lambda pool, s: pool.destroy_all()),
}


@pytest.mark.parametrize("scenario", NESTED.values(), ids=NESTED)
def test_nested_failure_names_every_method_on_the_way(mod, scenario):
    kind, names = frames(mod, scenario)
    assert len([name for name in names if name in METHOD_NAMES or name == "__init__"]) >= 2, names
    if mod is not twin:
        assert (kind, names) == frames(twin, scenario)


# Methods that only argument errors can make fail: all others catch everything.
UNFAILING = {"update_sound_3d", "destroy_sound"}


def every_method(m):
    for cls in (m.SoundPoolItem, m.SoundPool):
        for name, value in vars(cls).items():
            if callable(value):
                yield cls, name


def test_every_method_has_a_failure_case(compiled):
    names = {("%s.%s" % (cls.__name__, name)) if name == "__init__" else name
             for cls, name in every_method(compiled)}
    assert names == set(FAILURES) | UNFAILING


@pytest.mark.parametrize("name", ["update_sound_3d", "destroy_sound", "play_3d", "__init__", "update"])
def test_argument_errors_name_the_method(compiled, name):
    owner = compiled.SoundPoolItem if name == "update" else compiled.SoundPool
    target = owner() if name != "__init__" else None
    with pytest.raises(TypeError) as caught:
        if target is None:
            owner(*range(9))
        else:
            getattr(target, name)(*range(30))
    assert name in [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]


# -- methods deleted from their class while they run ---------------------------------

# What every child-interpreter script below starts with: a fresh instance of
# the module under test per case (its own classes), and a runner printing
# each case's result under its label.
CHILD_PRELUDE = r'''
import gc, importlib, sys, weakref
import _simhost

def fresh(name):
    sys.modules.pop(name, None)
    return importlib.import_module(name)

def run_cases(cases):
    for label, case in cases:
        _simhost.reset()
        print("%s: %r" % (label, case(fresh(sys.argv[1]))), flush=True)
'''


# Runs in a child interpreter, so that a crash fails this test alone. Each case
# gets a fresh instance of the module (its own classes); a host hook deletes
# the method that is running from its class, fills the freed memory with other
# objects, and raises. The exception must come out as it went in.
DELETED_METHOD_CASES = CHILD_PRELUDE + r'''

def audible(m):
    pool = m.SoundPool()
    return pool, pool.play_2d("a.ogg", 0, 0, 1, 1, True)

def paused(m):
    pool, s = audible(m)
    pool.pause_sound(s)
    return pool, s

def finished(m):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg")
    _simhost.tick(5)
    pool.clean_frequency = 1
    return pool, s

CASES = [
    ("SoundPoolItem", "update", "close", audible, lambda pool, s: pool.update_listener_1d(100)),
    ("SoundPoolItem", "update_listener_position", "position_sound_custom_3d", audible,
     lambda pool, s: pool.update_listener_1d(2)),
    ("SoundPoolItem", "reset", "close", audible, lambda pool, s: pool.destroy_all()),
    ("SoundPoolItem", "__init__", "sound", audible, lambda pool, s: s.reset()),
    ("SoundPool", "update_listener_3d", "position_sound_custom_3d", audible,
     lambda pool, s: pool.update_listener_2d(2, 2)),
    ("SoundPool", "update_sound_range_3d", "position_sound_custom_3d", audible,
     lambda pool, s: pool.update_sound_range_1d(s, 1, 1)),
    ("SoundPool", "sound_is_active", "playing", audible, lambda pool, s: pool.pause_sound(s)),
    ("SoundPool", "sound_is_playing", "playing", audible, lambda pool, s: pool.pause_all()),
    ("SoundPool", "pause_sound", "stop", audible, lambda pool, s: pool.pause_all()),
    ("SoundPool", "resume_sound", "position_sound_custom_3d", paused, lambda pool, s: pool.resume_all()),
    ("SoundPool", "clean_unused", "playing", finished, lambda pool, s: pool.play_stationary("b.ogg")),
]

for owner, method, member, setup, run in CASES[int(sys.argv[2]):int(sys.argv[3])]:
    _simhost.reset()
    m = fresh(sys.argv[1])
    pool, s = setup(m)
    cls = getattr(m, owner)

    def hook(*args, cls=cls, method=method):
        delattr(cls, method)
        churn = [b"A" * size for size in range(60, 260, 4) for _ in range(40)]
        raise RuntimeError("refused")

    _simhost.hooks[member] = hook
    try:
        run(pool, s)
        outcome = "no exception"
    except Exception as exc:
        outcome = "%s: %s" % (type(exc).__name__, exc)
    print("%s.%s: %s" % (owner, method, outcome), flush=True)
'''


def test_method_deleted_from_its_class_while_running(mod):
    done = run_child(DELETED_METHOD_CASES, mod.__name__, "0", "99")
    expected = ["%s.%s: RuntimeError: refused" % (owner, method) for owner, method in [
        ("SoundPoolItem", "update"), ("SoundPoolItem", "update_listener_position"),
        ("SoundPoolItem", "reset"), ("SoundPoolItem", "__init__"), ("SoundPool", "update_listener_3d"),
        ("SoundPool", "update_sound_range_3d"), ("SoundPool", "sound_is_active"),
        ("SoundPool", "sound_is_playing"), ("SoundPool", "pause_sound"), ("SoundPool", "resume_sound"),
        ("SoundPool", "clean_unused")]]
    assert (done.returncode, done.stdout.splitlines()) == (0, expected), done.stderr[-2000:]


# Runs in a child interpreter, so that a crash fails this test alone. A cycle
# of replaced methods runs on a thread with a small stack, where the calls run
# out of stack long before they reach the interpreter's recursion limit; an
# ordinary use of the pool still runs on the smallest stack a thread can have.
SMALL_STACK_CYCLES = CHILD_PRELUDE + r'''
import functools, threading

def listener_through_partial(m):
    pool = m.SoundPool()
    pool.play_3d("a.ogg", 0, 0, 0, 3, 0, 0, 0, True)
    pool.items[0].update_listener_position = functools.partial(m.SoundPool.update_listener_3d, pool)
    pool.update_listener_3d(1, 2, 3, 4)

def listener_through_lambda(m):
    pool = m.SoundPool()
    pool.play_3d("a.ogg", 0, 0, 0, 3, 0, 0, 0, True)
    pool.items[0].update_listener_position = lambda *a: pool.update_listener_3d(1, 2, 3, 4)
    pool.update_listener_3d(1, 2, 3, 4)

def pause_through_partial(m):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg")
    pool.sound_is_active = functools.partial(m.SoundPool.pause_sound, pool)
    pool.pause_sound(s)

def plain_use(m):
    pool = m.SoundPool()
    pool.play_3d("a.ogg", 0, 0, 0, 3, 0, 0, 0, True)
    pool.play_2d("b.ogg", 0, 0, 1, 1, False)
    pool.update_listener_3d(1, 2, 3, 4)
    pool.pause_all()
    pool.clean_unused()

def run(case, m):
    try:
        case(m)
        print("returned", flush=True)
    except Exception as exc:
        print("%s: %s" % (type(exc).__name__, exc), flush=True)

threading.stack_size(int(sys.argv[2]) * 1024)
CASES = {"plain": [plain_use],
         "cycles": [listener_through_partial, listener_through_lambda, pause_through_partial]}
for case in CASES[sys.argv[3]]:
    _simhost.reset()
    # Imported here: an import needs more stack than the smallest thread has.
    worker = threading.Thread(target=run, args=(case, fresh(sys.argv[1])))
    worker.start()
    worker.join()
'''


# The twin's cycles need more than the smallest stack: its frames cost no C
# stack, but each call through functools.partial enters the interpreter anew.
@pytest.mark.parametrize("stack_kib, cases, expected", [
    (32, "plain", ["returned"]),
    (512, "cycles", ["RecursionError: maximum recursion depth exceeded"] * 3),
    (2048, "cycles", ["RecursionError: maximum recursion depth exceeded"] * 3),
])
def test_small_thread_stacks_run_plain_use_and_stop_cycles(mod, stack_kib, cases, expected):
    done = run_child(SMALL_STACK_CYCLES, mod.__name__, str(stack_kib), cases)
    assert (done.returncode, done.stdout.splitlines()) == (0, expected), done.stderr[-2000:]


CLEARED_METHOD = r'''
import gc, sys, weakref
import _simhost
import sound_pool as m
_simhost.reset()
_simhost.recording = False

class Y: pass

def cleared(cls, name):
    """cls.name, taken out of its class, cleared by the collector (a method
    in a garbage cycle) and rescued by a weak reference's callback that runs
    while the cycle is freed."""
    keep, refs = [], {}
    class Rescuer:
        def __del__(self):
            refs["f"] = weakref.ref(self.f)
            refs["y"] = weakref.ref(self.y, lambda _: keep.append(refs["f"]()))
    method = vars(cls)[name]
    delattr(cls, name)
    rescuer = Rescuer()
    rescuer.y = Y()  # dies before the method is cleared, so the callback still finds it
    rescuer.f = method
    method.cycle = method
    method.rescuer = rescuer
    del method, rescuer
    gc.collect()
    return keep[0]

reset = cleared(m.SoundPoolItem, "reset")
m.SoundPoolItem.reset = reset
distance = cleared(m.SoundPoolItem, "get_total_distance")
m.SoundPoolItem.get_total_distance = distance
pool = m.SoundPool()
item = pool.play_stationary("a.ogg")
looping = m.SoundPoolItem(filename="b.ogg", looping=True)
for name, call in [("called", lambda: reset(m.SoundPoolItem())),
                   ("destroy_sound", lambda: pool.destroy_sound(item)),
                   ("destroy_all", pool.destroy_all),
                   ("update", lambda: looping.update(0, 0, 0, 0, 50))]:
    try:
        print(name, call())
    except RuntimeError as exc:
        print(name, "RuntimeError:", exc)
'''


def test_method_cleared_by_the_collector_refuses_to_run(compiled):
    # Found by the pool through its class, it is run directly, and refuses as
    # it does when called by the interpreter.
    done = run_child(CLEARED_METHOD)
    torn_down = "RuntimeError: %s() called after the sound_pool module was torn down"
    assert (done.returncode, done.stdout.splitlines()) == (0, [
        "called " + torn_down % "reset", "destroy_sound False", "destroy_all " + torn_down % "reset",
        "update " + torn_down % "get_total_distance"]), done.stderr[-2000:]



# A daemon thread still inside a method when the interpreter exits is ended by
# the interpreter as it waits for the GIL; the process must still exit cleanly.
DAEMON_AT_EXIT = r"""
import sys, threading, time, types
import _simhost
import sound_pool as m
_simhost.reset()
_simhost.recording = False
pool = m.SoundPool()
shape = sys.argv[1]
if shape == "busy":
    # Ended between two host calls of a listener update that never stops.
    for i in range(50):
        pool.play_3d("a.ogg", 0, 0, 0, i, 1, 0, 0, True)

    def worker():
        while True:
            pool.update_listener_3d(0, 0, 0, 0)
            pool.update_listener_3d(60, 0, 0, 0)
else:
    # Ended inside a host call that sleeps until the interpreter is shutting
    # down, while the main thread gives up the GIL in a finaliser.
    started = threading.Event()

    def slow_play(*args):
        started.set()
        time.sleep(0.05)
    _simhost.hooks["play"] = slow_play

    def worker():
        pool.play_stationary("a.ogg")

    class SlowAtShutdown:
        def __del__(self, sleep=time.sleep):
            sleep(0.3)
    keeper = sys.modules["keeper"] = types.ModuleType("keeper")
    keeper.slow = SlowAtShutdown()
    del keeper
threading.Thread(target=worker, daemon=True).start()
started.wait() if shape == "sleeping" else time.sleep(0.05)
print("main exits")
"""


@pytest.mark.parametrize("shape", ["busy", "sleeping"])
def test_daemon_thread_inside_a_method_at_exit_lets_the_process_end(compiled, shape):
    done = run_child(DAEMON_AT_EXIT, shape)
    assert (done.returncode, done.stdout, done.stderr) == (0, "main exits\n", "")

# -- the class or the storage of an item changed mid-operation -----------------------

ITEM_NAMES = ["handle", "filename", "x", "y", "z", "rotation", "looping", "pan_step", "volume_step",
              "behind_pitch_decrease", "start_pan", "start_volume", "start_pitch", "start_offset",
              "upper_range", "lower_range", "left_range", "right_range", "backward_range",
              "forward_range", "is_3d", "stationary", "persistent", "paused", "alhrtf"]


def logged_property(name):
    def get(self):
        _simhost.log.append(("property read", name))
        try:
            return vars(self)[name]
        except KeyError:
            raise AttributeError(name) from None

    def put(self, value):
        _simhost.log.append(("property write", name))
        vars(self)[name] = value
    return property(get, put)


def add_properties(Item, made):
    for name in ITEM_NAMES:
        setattr(Item, name, logged_property(name))


def materialise(Item, made):
    for s in made:
        vars(s)


def reclass(Item, made):
    Spy = spying(Item)
    for s in made:
        s.__class__ = Spy


def grow_keys(Item, made):
    spare = Item.__new__(Item)
    for k in range(8):
        setattr(spare, "extra_%d" % k, k)


def new_dict(Item, made):
    for s in made:
        s.__dict__ = dict(vars(s))


def clear_all(Item, made):
    for s in made:
        vars(s).clear()


def class_attributes(Item, made):
    Item.paused = True
    Item.x = 1000


CHANGES = {"properties added": add_properties, "dict made": materialise, "class changed": reclass,
           "shared keys grown": grow_keys, "dict replaced": new_dict, "attributes cleared": clear_all,
           "class attributes": class_attributes}


def audible_loop(pool):
    return pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)


def unloaded_loop(pool):
    s = pool.play_3d("a.ogg", 0, 0, 0, 100, 0, 0, 0, True)
    s.alhrtf = True
    return s


# operation -> (host member whose hook makes the change, prepare, run)
MID_OPERATIONS = {
    "reload": ("load", unloaded_loop, lambda pool, s: pool.update_listener_3d(100, 0, 0, 0)),
    "unload": ("close", audible_loop, lambda pool, s: pool.update_listener_1d(-200)),
    "placement 1-D": ("position_sound_custom_3d", lambda pool: pool.play_extended_1d(
        "a.ogg", 0, 10, 2, 3, True, 0, 0, 0, 100), lambda pool, s: pool.update_listener_1d(7)),
    "placement 3-D": ("position_sound_custom_3d", audible_loop,
                      lambda pool, s: pool.update_sound_range_3d(s, 1, 1, 1, 1, 1, 1, 90)),
    "pause": ("stop", audible_loop, lambda pool, s: pool.pause_sound(s)),
    "resume": ("position_sound_custom_3d", lambda pool: (audible_loop(pool), pool.pause_all())[0],
               lambda pool, s: pool.resume_sound(s)),
    "housekeeping": ("playing", lambda pool: pool.play_1d("a.ogg", 0, 1, False),
                     lambda pool, s: (_simhost.tick(5), pool.clean_unused())),
    "effects": ("add_effect", lambda pool: None,
                lambda pool, s: pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0)),
    "start values": ("position_sound_custom_3d", audible_loop,
                     lambda pool, s: pool.update_sound_start_values(s, 1, -1, 90)),
    "reset": ("close", audible_loop, lambda pool, s: pool.destroy_sound(s)),
    "new item": ("sound", lambda pool: None, lambda pool, s: pool.play_2d("a.ogg", 0, 0, 1, 1, True)),
}


def changed_mid_operation(change, operation):
    member, prepare, run = MID_OPERATIONS[operation]

    def scenario(m, host):
        made = []

        def __new__(cls, *args, **kwargs):
            item = object.__new__(cls)
            made.append(item)
            return item

        Item = type("SoundPoolItem", (vars(m)["SoundPoolItem"],), {"__new__": __new__})
        vars(m)["SoundPoolItem"] = Item
        zones(host)
        pool = m.SoundPool()
        s = prepare(pool)
        host.hooks[member] = once(lambda *args: CHANGES[change](Item, made))
        return attempts(lambda: run(pool, s), lambda: pool.update_listener_3d(2, 1, 0, 0),
                        lambda: pool.clean_unused()), summary(pool)
    return scenario


@pytest.mark.parametrize("operation", MID_OPERATIONS)
@pytest.mark.parametrize("change", CHANGES)
def test_item_class_or_storage_changed_mid_operation(mod, change, operation):
    agree(mod, changed_mid_operation(change, operation), "returned")


# A method looked up before its arguments are read is held, as a bound method
# holds its function: code run by reading an argument may delete it from its
# class, and the call still goes to the method that was looked up. A child
# interpreter again, so that a crash fails this test alone.
DELETED_BEFORE_CALL_CASES = CHILD_PRELUDE + r'''

def pool_deleting(m, method, trigger, **kwargs):
    item_class = m.SoundPoolItem

    class Pool(m.SoundPool):
        armed = False

        def __getattribute__(self, name):
            if name == trigger and object.__getattribute__(self, "armed"):
                object.__setattr__(self, "armed", False)
                delattr(item_class, method)
                gc.collect()
                churn = [bytearray(64) for _ in range(10000)]
            return object.__getattribute__(self, name)
    return Pool(**kwargs)

def resume(m, method, trigger, max_distance):
    pool = pool_deleting(m, method, trigger)
    s = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    pool.pause_sound(s)
    # 0: no distance taken, the item is refreshed; 1: the item is beyond it
    # and released, so nothing after the measure needs the deleted method.
    pool.max_distance = max_distance
    pool.armed = True
    return pool.resume_sound(s), s.paused

def move(m, method, trigger):
    pool = pool_deleting(m, method, trigger)
    s = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    pool.armed = True
    return pool.update_sound_2d(s, 3, 3), (s.x, s.y)

CASES = [
    ("resume_sound, update", lambda m: resume(m, "update", "last_rotation", 0)),
    ("resume_sound, get_total_distance", lambda m: resume(m, "get_total_distance", "last_listener_z", 1)),
    ("update_sound_2d, update", lambda m: move(m, "update", "last_listener_y")),
]

run_cases(CASES)
'''


def test_method_deleted_while_its_arguments_are_read(mod):
    done = run_child(DELETED_BEFORE_CALL_CASES, mod.__name__)
    assert (done.returncode, done.stdout.splitlines()) == (0, [
        "resume_sound, update: (True, False)",
        "resume_sound, get_total_distance: (True, False)",
        "update_sound_2d, update: (True, (3, 3))",
    ]), done.stderr[-2000:]


# Code that runs in the middle of a look-up or a walk and frees what the
# operation is using: keys of odd types whose __eq__ deletes the method being
# looked up (the interpreter then still calls the method it found), a hook
# that empties housekeeping's own snapshot (reached through the collector),
# and method objects called by weak reference callbacks while the collector
# tears an unreachable copy of the module down. A child interpreter, so that a
# crash fails this test alone.
FREED_MID_OPERATION_CASES = CHILD_PRELUDE + r'''

def colliding(owner, name):
    class Collider:
        def __hash__(self):
            return hash(name)

        def __eq__(self, other):
            if other == name and name in vars(owner):
                delattr(owner, name)
                gc.collect()
            return False
    return Collider()

def item_method_during_refresh(m):
    pool = m.SoundPool()
    item = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    item.__dict__[colliding(m.SoundPoolItem, "update")] = 1
    return pool.update_listener_2d(1, 2), (item.x, item.y), "update" in vars(m.SoundPoolItem)

def item_method_read_before_arguments(m):
    pool = m.SoundPool()
    item = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    item.__dict__[colliding(m.SoundPoolItem, "update")] = 1
    return pool.update_sound_3d(item, 1, 2, 0), (item.x, item.y)

def host_method(m):
    import sound
    pool = m.SoundPool()
    item = pool.play_stationary("a.ogg", True)
    item.handle.player.__dict__[colliding(sound.Player, "playing")] = 1
    original = vars(sound.Player)["playing"]
    try:
        return pool.sound_is_active(item), "playing" in vars(sound.Player)
    finally:
        sound.Player.playing = original

def replace_dict_on_lookup(obj, name, replacement):
    # A key compared with `name` during a look-up in obj's dict: it gives obj
    # another dict, so that the one being searched loses its last owner.
    class Collider:
        armed = False

        def __hash__(self):
            return hash(name)

        def __eq__(self, other):
            if Collider.armed and other == name:
                Collider.armed = False
                obj.__dict__ = replacement
                gc.collect()
                churn = [bytearray(64) for _ in range(10000)]
            return False
    # First in the dict, so that it is met before `name` itself.
    storage = {Collider(): 1}
    storage.update(vars(obj))
    obj.__dict__ = storage
    Collider.armed = True

def attribute_read_as_dict_replaced(m):
    pool = m.SoundPool()
    item = pool.play_stationary("a.ogg", True)
    replace_dict_on_lookup(item, "handle", dict(vars(item), handle=None))
    # The first read finds the handle in the dict it searched; the next one
    # finds None.
    try:
        return pool.sound_is_active(item)
    except AttributeError as exc:
        return str(exc)

def method_looked_up_as_dict_replaced(m):
    pool = m.SoundPool()
    item = pool.play_2d("a.ogg", 0, 0, 1, 1, True)
    replace_dict_on_lookup(item, "update", dict(vars(item), x=40))
    return pool.update_listener_2d(1, 2), item.x, sorted(k for k in vars(item) if type(k) is not str)

def host_method_looked_up_as_dict_replaced(m):
    pool = m.SoundPool()
    item = pool.play_stationary("a.ogg", True)
    player = item.handle.player
    replace_dict_on_lookup(player, "playing", dict(vars(player), playing=lambda: False))
    return pool.sound_is_active(item), pool.sound_is_active(item)

def class_key(name, on_compare):
    # A key of a class dict that is not a str, compared with `name` whenever a
    # look-up of `name` in the class meets it. `_density` is a zone record
    # value: nothing an item does reads it, so the key must never be compared.
    class Key:
        def __hash__(self):
            return hash(name)

        def __eq__(self, other):
            if other == name:
                on_compare()
            return False
    return Key()

def others_read_inside_a_class_look_up(m):
    # Were the key compared, instances of four other classes, with more
    # attributes, would be read meanwhile.
    compared = []
    def read_others():
        compared.append(1)
        for size in (1, 2, 3, 28):
            other = type("Other%d" % size, (), {})()
            for k in range(size):
                setattr(other, "a%d" % k, k)
            other.stationary = True
            m.SoundPoolItem.get_total_distance(other, 0, 0, 0)
    Z = type("Z", (), {class_key("_density", read_others): 1})
    [Z() for _ in range(40)]  # later instances get small value arrays
    z = Z()
    z.stationary = False
    try:
        read = m.SoundPoolItem.get_total_distance(z, 0, 0, 0)
    except AttributeError as exc:
        read = str(exc)
    m.SoundPoolItem.__init__(z, x=7)
    return read, z.x, len(vars(z)), compared

def property_added_inside_a_class_look_up(m):
    def add_property():
        Item.x = property(lambda self: 1000)
    Item = type("Item", (m.SoundPoolItem,), {class_key("_density", add_property): 1})
    item = Item(x=5, is_3d=True)
    return item.get_total_distance(0, 0, 0), item.get_total_distance(0, 0, 0), item.x

def snapshot_emptied(m):
    pool = m.SoundPool()
    pool.play_stationary("a.ogg")
    pool.play_stationary("b.ogg")
    _simhost.tick(5)
    def hook(player):
        _simhost.hooks.clear()
        items = pool.items
        for ref in gc.get_referrers(items[0]):
            if type(ref) is list and ref is not items:
                ref.clear()
        items.clear()
    _simhost.hooks["playing"] = hook
    return pool.clean_unused(), len(pool.items), pool.clean_frequency

def methods_called_while_torn_down(m):
    kept, outcomes = [], set()
    methods = [value for value in vars(m.SoundPool).values() if callable(value)]
    refs = [weakref.ref(method) for method in methods]

    def callback(_):
        for ref in refs:
            method = ref()
            if method is not None:
                try:
                    method(object(), 0)
                except Exception as exc:
                    outcomes.add(type(exc).__name__)
    for method in methods:
        kept.append(weakref.ref(method, callback))
    kept.append(weakref.ref(m.SoundPool, callback))
    name = m.__name__
    del methods, method
    sys.modules.pop(name)
    del m
    gc.collect()
    return "collected", outcomes <= {"RuntimeError", "TypeError", "AttributeError"}

CASES = [item_method_during_refresh, item_method_read_before_arguments, host_method,
         attribute_read_as_dict_replaced, method_looked_up_as_dict_replaced,
         host_method_looked_up_as_dict_replaced, others_read_inside_a_class_look_up,
         property_added_inside_a_class_look_up, snapshot_emptied, methods_called_while_torn_down]

run_cases([(case.__name__, case) for case in CASES])
'''


def test_what_an_operation_uses_freed_mid_operation(mod):
    done = run_child(FREED_MID_OPERATION_CASES, mod.__name__)
    assert (done.returncode, done.stdout.splitlines()) == (0, [
        "item_method_during_refresh: (None, (1, 1), False)",
        "item_method_read_before_arguments: (True, (1, 2))",
        "host_method: (True, False)",
        "attribute_read_as_dict_replaced: \"'NoneType' object has no attribute 'player'\"",
        "method_looked_up_as_dict_replaced: (None, 40, [])",
        "host_method_looked_up_as_dict_replaced: (True, False)",
        "others_read_inside_a_class_look_up: (\"'Z' object has no attribute 'x'\", 7, 24, [])",
        "property_added_inside_a_class_look_up: (5, 5, 5)",
        "snapshot_emptied: (None, 0, 8)",
        "methods_called_while_torn_down: ('collected', True)",
    ]), done.stderr[-2000:]


# An instance given another object's __dict__ reads through that object's
# class's shared keys. Once that class is gone, another class's keys may be
# made at the same address, with the same names at other entries and fewer
# values: every read must still find the attribute by its name.
KEYS_AT_A_REUSED_ADDRESS = CHILD_PRELUDE + r'''
_simhost.reset()
m = importlib.import_module(sys.argv[1])
small = sys.argv[2] == "small"
pool = m.SoundPool()

class Handle:
    def __init__(self, name):
        self.name = name
        self.player = None

    def close(self):
        closed.append(self.name)

class T:
    pass

t = T()
closed = []
for attempt in range(50):
    class U:
        pass
    u = U()
    for i in range(25):
        setattr(u, "a%d" % i, i)
    u.handle = Handle("u.handle")
    t.__dict__ = u.__dict__
    m.SoundPool.sound_is_active(pool, t)  # reads t.handle through U's keys
    t.__dict__ = {}
    del u, U
    gc.collect()

    class V:
        pass
    if small:
        kept = [V() for _ in range(27)]  # each new instance gets fewer value slots
    v = V()
    v.handle = Handle("v.handle")
    if not small:
        for i in range(1, 26):
            setattr(v, "b%d" % i, Handle("v.b%d" % i))
    t.__dict__ = v.__dict__
    del closed[:]
    m.SoundPoolItem.reset(t)  # closes t.handle
    assert closed == ["v.handle"], (attempt, closed)
    t.__dict__ = {}
    del v, V
print("ok")
'''


@pytest.mark.parametrize("values", ["many", "small"])
def test_shared_keys_at_a_reused_address(mod, values):
    done = run_child(KEYS_AT_A_REUSED_ADDRESS, mod.__name__, values)
    assert (done.returncode, done.stdout.strip()) == (0, "ok"), done.stderr[-2000:]


# -- threads --------------------------------------------------------------------

def thread_worker(pools, seed, rounds, errors):
    r = random.Random(seed)

    def num():
        return r.choice([r.uniform(-40, 40), r.randint(-40, 40), 0])

    def some_item(pool):
        items = list(pool.items)  # another thread may shrink the pool meanwhile
        return r.choice(items) if items else None

    for _ in range(rounds):
        pool = r.choice(pools)
        op = r.randrange(12)
        try:
            if op == 0:
                pool.play_3d("t3.ogg", num(), num(), num(), num(), num(), num(), num(), r.random() < .5)
            elif op == 1:
                pool.play_2d("t2.ogg", num(), num(), num(), num(), r.random() < .5)
            elif op == 2:
                pool.play_1d("t1.ogg", num(), num(), r.random() < .5)
            elif op == 3:
                pool.play_stationary("t0.ogg", r.random() < .3)
            elif op == 4:
                pool.update_listener_3d(num(), num(), num(), num())
            elif op == 5:
                pool.update_listener_1d(num())
            elif op == 6:
                pool.clean_unused()
            elif op == 7:
                pool.pause_all()
                pool.resume_all()
            elif op == 8:
                _simhost.tick(r.random())
            elif op == 9:
                r.random() < .05 and pool.destroy_all()
            else:
                item = some_item(pool)
                if item is not None:
                    pool.update_sound_3d(item, num(), num(), num())
                    pool.update_sound_range_3d(item, 1, 2, 3, 4, 5, 6, num())
                    pool.pause_sound(item)
                    pool.resume_sound(item)
                    pool.destroy_sound(item)
        except Exception as error:  # noqa: BLE001 - sorted out by the test
            errors.append(error)


def test_pools_shared_by_threads_that_switch_inside_host_calls(mod, host, capsys):
    """Four threads on three shared pools, switching inside host calls and
    taking items out of each other's pools there. An operation may meet a
    host player that another thread released between its test and its call;
    nothing else may go wrong, and the pools stay usable."""
    host.recording = False
    host.add_zone("reverb", (-5, 5, -5, 5, -5, 5))
    pools = [mod.SoundPool(max_distance=d) for d in (0, 10, 30)]
    chooser = random.Random(7)

    def switch(*_):
        time.sleep(0)
        if chooser.random() < 0.05:
            items = chooser.choice(pools).items
            if items:
                del items[0]
    for member in ("playing", "close", "load", "play", "play_looped", "stop"):
        host.hooks[member] = switch
    errors = []
    saved = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        threads = [threading.Thread(target=thread_worker, args=(pools, seed, 1500, errors))
                   for seed in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(120)
    finally:
        sys.setswitchinterval(saved)
    assert not any(thread.is_alive() for thread in threads)
    expected = {(AttributeError, "'NoneType' object has no attribute 'playing'")}
    if mod is twin:
        # The twin's walks are Python loops: a thread may shrink the list
        # between the length test and the index.
        expected.add((IndexError, "list index out of range"))
    assert [e for e in errors if (type(e), str(e)) not in expected] == []
    host.hooks.clear()
    for pool in pools:
        assert all(type(item) is mod.SoundPoolItem for item in pool.items)
        pool.update_listener_3d(0, 0, 0, 0)
        pool.destroy_all()
        host.tick(100)
        pool.clean_unused()
        assert pool.items == []
    capsys.readouterr()


# -- deaths that re-enter -----------------------------------------------------

ITEM_ATTRIBUTES = ["x", "y", "z", "looping", "paused", "handle", "left_range", "upper_range",
                   "start_pan", "start_pitch", "is_3d", "stationary", "filename"]


@contextlib.contextmanager
def watching_host_objects(host, watch):
    """Within the block, ``watch(obj)`` sees every host object made."""
    made = host.made

    def watched(obj):
        made(obj)
        watch(obj)
        return obj
    modules = [sys.modules["sound"], sys.modules["oal"]]
    for module in modules:
        module.made = watched
    try:
        yield
    finally:
        for module in modules:
            module.made = made


def log_death(host, obj):
    weakref.finalize(obj, host.log.append, ("freed", host.label(obj)))


def logs_when_closed(handle, host):
    """``close`` of this host sound object logs once it has returned, so that
    what it freed shows before that entry."""
    close, me = type(handle).close, weakref.ref(handle)  # no cycle through the handle
    label = host.label(handle)

    def closing():
        close(me())
        host.log.append(("closed", label))
    object.__setattr__(handle, "close", closing)


def sweep_of_finished_items(m, host):
    pool = m.SoundPool()
    for _ in range(3):
        pool.play_stationary("short.ogg")
    pool.play_stationary("long.ogg")
    for item in pool.items:
        logs_when_closed(item.handle, host)
    host.tick(1)
    pool.clean_unused()


def resets_and_destroys(m, host):
    pool = m.SoundPool()
    pool.play_stationary("long.ogg")
    pool.play_3d("long.ogg", 0, 0, 0, 1, 0, 0, looping=True)
    pool.destroy_sound(pool.items[0])
    pool.destroy_all()
    pool.clean_unused()


def failed_reload_and_failed_plays(m, host):
    pool = m.SoundPool(max_distance=10)
    pool.play_2d("long.ogg", 0, 0, 100, 0, True)
    host.no_source.add("long.ogg")
    pool.update_listener_2d(0, 0)
    host.unloadable.add("bad.ogg")
    pool.play_1d("bad.ogg", 0, 1, False)
    pool.play_2d("bad.ogg", 0, 0, 1, 1, True)
    pool.play_2d("long.ogg", 0, 0, 100, 1, False)
    pool.clean_unused()


@pytest.mark.parametrize("scenario", [sweep_of_finished_items, resets_and_destroys,
                                      failed_reload_and_failed_plays],
                         ids=lambda f: f.__name__)
def test_host_objects_are_freed_where_a_python_pool_frees_them(mod, scenario):
    """Host objects the pool lets go of are freed at the same moments, and in
    the same order, as the twin frees them: a host may release its audio
    resources when its objects die."""
    def run(m, host):
        host.lengths["short.ogg"] = 0.5
        with watching_host_objects(host, lambda obj: log_death(host, obj)):
            scenario(m, host)
    got = agree(mod, run, "returned")
    assert ("tuple", "freed", "sound1") in got[1]



# -- values the pool's own locals keep alive ---------------------------------------
# A value read or made during an operation lives as long as the Python local
# that holds it in a pure-Python pool would, so that a death which changes
# the pool happens at the same point.

class Fading(int):
    """An int whose death is logged and then runs ``then``."""
    log = None

    def __new__(cls, value, name, then=None):
        self = super().__new__(cls, value)
        self.name, self.then = name, then
        return self

    def __del__(self):
        Fading.log.append("freed " + self.name)
        if self.then is not None:
            self.then()


class FadingBound:
    def __init__(self, name):
        self.name = name

    def __del__(self):
        Fading.log.append("freed " + self.name)

    def __lt__(self, other):
        return False
    __gt__ = __le__ = __ge__ = __lt__


class Coordinate:
    def __init__(self, axis):
        self.axis = axis

    def __add__(self, other):
        return FadingBound(self.axis + "+")

    def __sub__(self, other):
        return FadingBound(self.axis + "-")


def old_countdown_resets_it_as_it_dies(m, host, log):
    pool = m.SoundPool()
    pool.clean_frequency = Fading(1, "countdown", lambda: setattr(pool, "clean_frequency", 5))
    pool.clean_unused = lambda: log.append("clean_unused")
    pool.play_1d("a.ogg", 0, 0, False)
    log.append(pool.clean_frequency)


def leaving_item(m, pool, log, as_it_dies):
    """An item that takes itself out of ``pool.items`` when updated, so that
    only the walk holds it, and runs ``as_it_dies`` when it is freed."""
    class Leaving(m.SoundPoolItem):
        def update(self, *args):
            log.append("update " + self.filename)
            pool.items.remove(self)

        def __del__(self):
            log.append("freed " + self.filename)
            as_it_dies()
    return Leaving(filename="leaving")


def walked_item_adds_an_item_as_it_dies(m, host, log):
    pool = m.SoundPool()
    late = m.SoundPoolItem(filename="late")
    late.update = lambda *args: log.append("update late")
    other = m.SoundPoolItem(filename="other")
    other.update = lambda *args: log.append("update other")
    pool.items.extend([leaving_item(m, pool, log, lambda: pool.items.append(late)), other])
    pool.update_listener_3d(1, 0, 0, 0)


def walked_item_empties_the_list_as_it_dies(m, host, log):
    # The death comes as the walk takes the next entry; the walk must not go
    # on using the length it read before.
    pool = m.SoundPool()
    others = [m.SoundPoolItem(filename="other%d" % k) for k in range(5)]
    for other in others:
        other.update = lambda *args, other=other: log.append("update " + other.filename)
    pool.items.extend([leaving_item(m, pool, log, pool.items.clear), *others])
    pool.update_listener_3d(1, 0, 0, 0)


def old_max_distance_adds_an_item_as_it_dies(m, host, log):
    pool = m.SoundPool()
    pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0)

    def add_item():
        extra = m.SoundPoolItem(x=1, is_3d=True)
        extra.update = lambda *args: log.append("update extra")
        pool.items.append(extra)
    pool.max_distance = Fading(50, "max_distance", add_item)

    def placement(*args):
        log.append("placement")
        pool.max_distance = 50  # the old value now lives only in the walk
    host.hooks["position_sound_custom_3d"] = placement
    pool.update_listener_3d(1, 0, 0, 0)


def distance_lives_until_the_method_returns(m, host, log):
    class Measured(m.SoundPoolItem):
        def get_total_distance(self, *args):
            return Fading(0, "distance")
    host.hooks["position_sound_custom_3d"] = lambda *args: log.append("placement")
    item = Measured(looping=True, is_3d=True)
    item.handle.load("a.ogg", False, False)
    item.update(0, 0, 0, 0, 50)
    log.append("resume_sound")
    item.paused = True
    m.SoundPool().resume_sound(item)


def bounds_are_freed_in_the_order_they_are_made(m, host, log):
    item = m.SoundPoolItem(x=Coordinate("x"), y=Coordinate("y"), z=Coordinate("z"), is_3d=True)
    item.get_total_distance(0, 0, 0)
    log.append("placement")
    item.handle.load("a.ogg", False, False)
    item.update_listener_position(0, 0, 0, 0)


def walk_lets_go_of_the_list_before_the_last_item(m, host, log):
    pool = m.SoundPool()
    for k in range(3):
        pool.play_2d("a.ogg", 0, 0, 1, 1, False)
        pool.items[-1].persistent = Fading(0, "item%d" % k)
    host.hooks["position_sound_custom_3d"] = lambda *args: setattr(pool, "items", [])
    pool.update_listener_2d(0, 0)
    log.append("returned")


def stationary_play_keeps_the_players_position(m, host, log):
    host.recording = False  # the host's log would hold the position too
    me = sys.modules["globals"].me
    me.x = Fading(0, "me.x")

    def moved(*args):
        host.hooks.pop("get_reverb_at")
        me.x = 0
    host.hooks["get_reverb_at"] = moved
    host.hooks["play"] = lambda *args: log.append("play")
    m.SoundPool().play_stationary("a.ogg")
    log.append("returned")


def play_keeps_the_zone_record_it_took(m, host, log):
    zones = [host.add_zone("reverb", (-5, 5, -5, 5, -5, 5))]
    weakref.finalize(zones[0], log.append, "freed zone")
    host.hooks["add_effect"] = lambda *args: (host.hooks.pop("add_effect"), host.remove_zone(zones.pop()))
    host.hooks["play"] = lambda *args: log.append("play")
    m.SoundPool().play_3d("a.ogg", 0, 0, 0, 1, 1, 1)
    log.append("returned")


class RaisedBy(int):
    """A listener height whose sum with the aim is logged when it dies."""

    def __add__(self, other):
        return Fading(int(self) + other, "raised z")


def far_play_lets_go_of_the_raised_height_before_the_item(m, host, log):
    class Logged(m.SoundPoolItem):
        def __del__(self):
            log.append("freed item")
    m.SoundPoolItem = Logged
    pool = m.SoundPool(max_distance=1)
    log.append(pool.play_3d("a.ogg", 0, 0, RaisedBy(0), 50, 0, 0, 0, False))


def fresh_reads(cls, **names):
    """``cls`` where each read of one of ``names`` gives a new Fading, logged
    when it dies; writes to them are dropped."""
    for name, value in names.items():
        setattr(cls, name, property(lambda self, n=name, v=value: Fading(v, n), lambda self, v: None))
    return cls


def listener_height_lives_only_for_the_sum(m, host, log):
    class Game:
        pass
    m.g = fresh_reads(Game, aim=0)()
    pool = m.SoundPool()
    pool.items.append(m.SoundPoolItem())
    pool.items[0].update = lambda *args: log.append("update")
    pool.update_listener_3d(0, 0, 0, 0)


def start_offset_compared_is_gone_before_the_one_stored(m, host, log):
    m.SoundPoolItem = fresh_reads(type("Offset", (m.SoundPoolItem,), {}), start_offset=2)
    with host.watching_writes(lambda obj, attr, value: log.append("set " + attr) if attr == "position" else None):
        m.SoundPool().play_1d("a.ogg", 0, 0, False)


def resume_lets_go_of_each_calls_arguments_when_it_returns(m, host, log):
    pool = fresh_reads(type("Pool", (m.SoundPool,), {}), last_listener_x=0, last_rotation=0)()
    item = pool.play_3d("a.ogg", 0, 0, 0, 1, 0, 0, 0, True)
    pool.pause_sound(item)
    log.clear()
    host.recording = False  # the host's log would hold the placement's arguments
    host.hooks["playing"] = lambda *args: log.append("playing")
    host.hooks["position_sound_custom_3d"] = lambda *args: log.append("placement")
    pool.resume_sound(item)


def reload_type_test_is_gone_before_load(m, host, log):
    Named = fresh_reads(type("Named", (m.SoundPoolItem,), {}), filename=0)
    item = Named(looping=True, is_3d=True, x=100)
    host.hooks["load"] = lambda *args: log.append("load")
    host.hooks["position_sound_custom_3d"] = lambda *args: None
    item.update(0, 0, 0, 0, 50)
    log.clear()
    item.x = 0
    item.update(0, 0, 0, 0, 50)


class Mortal:
    """A host object, or a stand-in for a module, logged when it dies."""

    def __init__(self, name, **members):
        self.name = name
        self.__dict__.update(members)

    def __del__(self):
        Fading.log.append("freed " + self.name)


def reload_test_lets_go_of_the_host_sound_before_comparing(m, host, log):
    class Unloaded:
        def __eq__(self, other):
            log.append("player == None")
            self.item.handle = Mortal("new", player=None, source=None, load=lambda *args: None)
            log.append("== returns")
            return True
        __hash__ = object.__hash__
    item = m.SoundPoolItem(looping=True, is_3d=True)
    player = Unloaded()
    player.item = item
    item.handle = Mortal("old", player=player)
    del player
    item.update(0, 0, 0, 0, 50)  # left blank: the reload finds no source
    log.append("returned")


def answer_of_playing_is_tested_after_the_player_is_let_go(m, host, log):
    class Answer:
        def __bool__(self):
            log.append("truth of playing()")
            self.handle.player = None
            log.append("truth returns")
            return False
    answer = Answer()
    answer.handle = item_handle = Mortal("handle")
    item_handle.player = Mortal("player", playing=lambda: answer)
    item = m.SoundPoolItem()
    item.handle = item_handle
    del item_handle
    log.append(m.SoundPool().sound_is_active(item))


def stand_in(m, name, **members):
    """Binds ``m``'s module-level ``name`` to a Mortal holding ``members``.
    The function returned binds the real object back and logs ``note``: the
    stand-in dies right there unless the module still holds it."""
    real = getattr(m, name)
    setattr(m, name, Mortal(name, **members))

    def put_back(note):
        setattr(m, name, real)
        Fading.log.append(note)
    return put_back


def zone_look_up_holds_no_game_state(m, host, log):
    def reverb_at(x, y, z):
        put_back("look-up")
    put_back = stand_in(m, "g", me=host_globals.me, get_reverb_at=reverb_at)
    m.SoundPool().play_stationary("a.ogg")


def players_position_is_read_holding_no_game_state(m, host, log):
    class Me:
        y = z = 0

        @property
        def x(self):
            put_back("me.x")
            return 0
    put_back = stand_in(m, "g", me=Me())
    m.SoundPool().play_stationary("a.ogg")


def listener_height_is_raised_holding_no_game_state(m, host, log):
    class Height:
        def __iadd__(self, aim):
            put_back("z += aim")
            return 0
    put_back = stand_in(m, "g", aim=0)
    m.SoundPool().update_listener_3d(0, 0, Height(), 0)
    put_back = stand_in(m, "g", aim=0)
    m.SoundPool().play_3d("a.ogg", 0, 0, Height(), 0, 0, 0)


def host_sound_is_made_holding_no_host_module(m, host, log):
    real = m.sound

    def factory():
        put_back("sound()")
        return real.sound()
    put_back = stand_in(m, "sound", sound=factory)
    m.SoundPoolItem()


def traceback_is_printed_holding_no_traceback_module(m, host, log):
    item = m.SoundPoolItem(looping=True, is_3d=True)
    host.faults["load"] = ValueError("refused")
    put_back = stand_in(m, "traceback", print_exc=lambda: put_back("print_exc"))
    item.update(0, 0, 0, 0, 50)  # the reload fails and is printed


LOCALS_SCENARIOS = {
    listener_height_lives_only_for_the_sum: ["freed aim", "update"],
    start_offset_compared_is_gone_before_the_one_stored: ["freed start_offset", "set position"],
    resume_lets_go_of_each_calls_arguments_when_it_returns: [
        "freed last_listener_x", "placement", "freed last_listener_x", "freed last_rotation", "playing"],
    reload_type_test_is_gone_before_load: ["freed filename", "load"],
    far_play_lets_go_of_the_raised_height_before_the_item: ["freed raised z", "freed item", -2],
    walk_lets_go_of_the_list_before_the_last_item: ["freed item1", "freed item0", "freed item2", "returned"],
    stationary_play_keeps_the_players_position: ["play", "freed me.x", "returned"],
    play_keeps_the_zone_record_it_took: ["play", "freed zone", "returned"],
    old_countdown_resets_it_as_it_dies: ["freed countdown", 5],
    walked_item_adds_an_item_as_it_dies: ["update leaving", "freed leaving"],
    walked_item_empties_the_list_as_it_dies: ["update leaving", "freed leaving", "update other1"],
    reload_test_lets_go_of_the_host_sound_before_comparing: [
        "player == None", "freed old", "== returns", "freed new", "returned"],
    answer_of_playing_is_tested_after_the_player_is_let_go: [
        "truth of playing()", "freed player", "truth returns", False, "freed handle"],
    zone_look_up_holds_no_game_state: ["freed g", "look-up"],
    players_position_is_read_holding_no_game_state: ["freed g", "me.x"],
    listener_height_is_raised_holding_no_game_state: ["freed g", "z += aim", "freed g", "z += aim"],
    host_sound_is_made_holding_no_host_module: ["freed sound", "sound()"],
    traceback_is_printed_holding_no_traceback_module: ["freed traceback", "print_exc"],
    old_max_distance_adds_an_item_as_it_dies: ["placement", "freed max_distance"],
    distance_lives_until_the_method_returns: [
        "placement", "freed distance", "resume_sound", "placement", "freed distance", "freed distance"],
    bounds_are_freed_in_the_order_they_are_made: [
        "freed x-", "freed x+", "freed y-", "freed y+", "freed z-", "freed z+", "placement",
        "freed x-", "freed x+", "freed y-", "freed y+", "freed z+", "freed z-"],
}


@pytest.mark.parametrize("scenario", LOCALS_SCENARIOS, ids=lambda f: f.__name__)
def test_values_live_as_long_as_a_python_pool_keeps_them(mod, scenario):
    def run(m, host):
        log = Fading.log = []
        try:
            scenario(m, host, log)
        finally:
            host.hooks.clear()
        return log
    got = agree(mod, run, "returned")
    assert got[0][1] == ("list", *LOCALS_SCENARIOS[scenario])


def test_a_new_host_sound_is_the_items_alone_once_stored(compiled):
    # As after a Python assignment of a new object: when the old host sound's
    # death resets the item again, the host sound just stored dies right there.
    # (The twin is not the oracle here: whether its interpreter keeps the new
    # object on its stack during the store depends on how it specialised.)
    _simhost.reset()
    _simhost.recording = False
    try:
        with watching_host_objects(_simhost, lambda obj: log_death(_simhost, obj)):
            pool = compiled.SoundPool()
            item = pool.play_stationary("long.ogg")
            first = _simhost.label(item.handle)
            weakref.finalize(item.handle, item.reset)
            item.reset()
            _simhost.log.append(("reset returned",))
            deaths = [entry for entry in _simhost.log if entry[0] in ("freed", "reset returned")]
    finally:
        _simhost.reset()
    # The item's own finaliser runs first (the newest is called first), so
    # the new host sound's death is logged before the old one's.
    assert deaths == [("freed", "player1"), ("freed", "sound2"), ("freed", first), ("reset returned",)]

class DeathRun:
    """Host objects and item values whose deaths change the pools: they take
    items out, delete or rebind item attributes, reset items, replace
    ``items`` and call pool operations, a few levels deep."""

    def __init__(self, m, host, seed):
        self.m, self.host, self.r = m, host, random.Random(seed)
        self.pools = [m.SoundPool(max_distance=d) for d in (0, 5, 20)]
        self.depth = 0
        self.items = []

    def num(self):
        return self.r.choice([self.r.uniform(-30, 30), self.r.randint(-30, 30), 0,
                              float("nan"), 2 ** 40, True])

    def dying(self):
        if self.depth > 3 or not self.pools:
            return
        self.depth += 1
        r = self.r
        try:
            pool = r.choice(self.pools)
            items = list(pool.items)
            item = r.choice(items) if items else self.m.SoundPoolItem()
            k = r.randrange(9)
            if k == 0:
                del pool.items[:r.randrange(len(items) + 1)]
            elif k == 1:
                delattr(item, r.choice(ITEM_ATTRIBUTES))
            elif k == 2:
                setattr(item, r.choice(ITEM_ATTRIBUTES),
                        r.choice([None, self.num(), Dying(self), self.host_sound()]))
            elif k == 3:
                pool.update_listener_3d(self.num(), self.num(), self.num(), self.num())
            elif k == 4:
                pool.clean_unused()
            elif k == 5:
                item.reset()
            elif k == 6:
                pool.items = r.choice([[], items, items[::-1]])
            elif k == 7:
                pool.destroy_all()
            else:
                gc.collect(0)
        except Exception:  # noqa: BLE001 - any outcome but a crash is fine here
            pass
        finally:
            self.depth -= 1

    def host_sound(self):
        return self.m.sound.sound()

    def watch(self, obj):
        if self.r.random() < 0.5:
            weakref.finalize(obj, self.dying)

    def step(self):
        r, num = self.r, self.num
        pool = r.choice(self.pools)
        items = list(pool.items)
        item = r.choice(items) if items else None
        op = r.randrange(9)
        if op == 0:
            made = pool.play_3d(r.choice(["a.ogg", "short.ogg"]), num(), num(), num(), num(),
                                num(), num(), num(), r.random() < .5)
        elif op == 1:
            made = pool.play_2d("short.ogg", num(), num(), num(), num(), r.random() < .5)
        elif op == 2:
            made = pool.play_stationary("short.ogg", r.random() < .3)
        else:
            made = None
            if op == 3:
                pool.update_listener_3d(num(), num(), num(), num())
            elif op == 4:
                pool.clean_unused()
            elif op == 5:
                pool.pause_all()
                pool.resume_all()
            elif op == 6:
                self.host.tick(r.random())
            elif item is not None and op == 7:
                pool.update_sound_3d(item, num(), num(), num())
            elif item is not None:
                pool.destroy_sound(item)
        if isinstance(made, self.m.SoundPoolItem):
            self.items.append(weakref.ref(made))


class Dying:
    def __init__(self, run):
        self.run = run

    def __del__(self):
        self.run.dying()


@pytest.mark.parametrize("seed", range(3))
def test_deaths_that_re_enter_the_pools(mod, host, capsys, seed):
    """Whatever the deaths do, the process survives, and once the pools are
    dropped every item they held is freed."""
    host.recording = False
    host.lengths["short.ogg"] = 0.5
    host.add_zone("reverb", (-5, 5, -5, 5, -5, 5))
    run = DeathRun(mod, host, seed)
    with watching_host_objects(host, run.watch):
        for _ in range(800):
            try:
                run.step()
            except Exception:  # noqa: BLE001 - as above
                pass
    run.pools = []
    gc.collect()
    assert run.items and [ref for ref in run.items if ref() is not None] == []
    capsys.readouterr()
