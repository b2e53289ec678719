"""Frame-time benchmark: the compiled ``sound_pool`` against its pure-Python twin.

Both implementations run in one process on the same simulated host (``simhost``)
with logging off and a placement function that does nothing, in alternate
repetitions; every figure is the median of several repetitions. For each
scenario the table gives the cost per item-operation of both, their ratio and
the share of that cost spent inside host calls, measured by replaying the very
host calls of one run on their own. ``benchmarks/README.md`` explains the
columns and the scenarios.

Usage: bench_frame.py [--quick] [--scenario NAME ...]

The program is a report: it always exits with status 0.
"""
import argparse
import collections
import contextlib
import gc
import importlib
import json
import math
import os
import statistics
import subprocess
import sys
import time
import tracemalloc
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIMHOST = os.path.join(ROOT, "simhost")
TWIN = os.path.join(ROOT, "tests", "twin")
for _path in (TWIN, SIMHOST):
    if _path not in sys.path:
        sys.path.insert(0, _path)

import _simhost  # noqa: E402
import globals as g  # noqa: E402
import oal  # noqa: E402
import sound  # noqa: E402
import sound_positioning  # noqa: E402

IMPLS = ("compiled", "twin")
MODULE_NAMES = {"compiled": "sound_pool", "twin": "sound_pool_twin"}

# A countdown so high that housekeeping never runs while a pool is being
# filled: filling is setup, and a full pool of looping sounds would otherwise
# be walked by every play once the countdown has passed 0.
NO_HOUSEKEEPING = 1 << 60

PLACEMENT = "position_sound_custom_3d"


def position_sound_custom_3d(*args):
    pass


def load_impl(kind, attempts=20, pause=0.5):
    """Import one implementation. The compiled module may be in the middle of
    being reinstalled, so a failed import is tried again for a while."""
    for attempt in range(attempts):
        try:
            return importlib.import_module(MODULE_NAMES[kind])
        except ImportError:
            if attempt == attempts - 1:
                raise
            time.sleep(pause)


@contextlib.contextmanager
def quiet_host():
    """A fresh simulated host with logging off and the no-op placement
    installed; the original placement and a fresh host are put back after."""
    saved = getattr(sound_positioning, PLACEMENT)
    _simhost.reset()
    _simhost.recording = False
    # With logging off the host objects are plain: no __setattr__ of their own.
    _require(_simhost.HostObject.__setattr__ is object.__setattr__,
             "host objects still have a __setattr__ with logging off")
    setattr(sound_positioning, PLACEMENT, position_sound_custom_3d)
    try:
        yield
    finally:
        setattr(sound_positioning, PLACEMENT, saved)
        _simhost.reset()


def _require(condition, message):
    if not condition:
        raise RuntimeError(message)


# ---------------------------------------------------------------------------
# Pools and listener paths

# The listener wanders within two units of the origin, turning as it goes.
LISTENER_PATH = [(0.25 * k, 0.125 * k, 0.0, 15.0 * k) for k in range(8)]
# Every grid point is within 21 units (summed over the axes) of the origin,
# so with the default maximum distance of 50 the whole path stays in range.
FAR_LISTENER = (1000.0, 0.0, 0.0, 0.0)
NEAR_LISTENER = (0.5, 0.25, 0.0, 0.0)


def grid_point(i):
    """Integer source point number ``i`` on a 21 x 21 x 3 grid around the origin."""
    return (i % 21) - 10, (i // 21) % 21 - 10, (i // 441) % 3 - 1


@contextlib.contextmanager
def _countdown_off(pool):
    saved = pool.clean_frequency
    pool.clean_frequency = NO_HOUSEKEEPING
    try:
        yield
    finally:
        pool.clean_frequency = saved


def fill_3d(pool, n, filename, looping=True):
    with _countdown_off(pool):
        for i in range(n):
            x, y, z = grid_point(i)
            item = pool.play_3d(filename, 0, 0, 0, x, y, z, 0, looping)
            _require(not isinstance(item, int), "play_3d gave %r" % (item,))
    return list(pool.items)


def fill_2d(pool, n, filename, looping):
    with _countdown_off(pool):
        for i in range(n):
            x, y, _ = grid_point(i)
            item = pool.play_2d(filename, 0, 0, x, y, looping)
            _require(not isinstance(item, int), "play_2d gave %r" % (item,))


def fill_1d(pool, n, filename):
    with _countdown_off(pool):
        for i in range(n):
            item = pool.play_1d(filename, 0, (i % 41) - 20, True)
            _require(not isinstance(item, int), "play_1d gave %r" % (item,))


def _loaded(item):
    return item.handle.player is not None


# ---------------------------------------------------------------------------
# Scenarios


class Scenario:
    """One implementation set up for one row of the table.

    ``run()`` is the timed unit and performs ``ops`` item-operations;
    ``prepare()``, when given, runs untimed before every ``run()``.
    ``expect`` is the exact count of host calls one ``run()`` makes, and
    ``check()`` lists what is wrong with the pool after a run."""

    def __init__(self, pool, ops, run, expect, prepare=None, check=None):
        self.pool = pool
        self.ops = ops
        self.run = run
        self.expect = collections.Counter(expect)
        self.prepare = prepare
        self._check = check

    def check(self):
        return self._check() if self._check is not None else []


def _path_runner(update, path):
    state = [0]
    mask = len(path) - 1

    def run():
        k = state[0] = (state[0] + 1) & mask
        update(*path[k])
    return run


def make_listener_3d(mod, n):
    pool = mod.SoundPool()
    items = fill_3d(pool, n, "loop3d.ogg")
    run = _path_runner(pool.update_listener_3d, LISTENER_PATH)

    def check():
        return [] if all(map(_loaded, items)) else ["an item was unloaded in range"]
    return Scenario(pool, n, run, {PLACEMENT + "/15": n}, check=check)


def make_far_near(mod, n):
    pool = mod.SoundPool()
    items = fill_3d(pool, n, "roam3d.ogg")
    update = pool.update_listener_3d

    def run():
        update(*FAR_LISTENER)
        update(*NEAR_LISTENER)

    def check():
        return [] if all(map(_loaded, items)) else ["an item was not reloaded"]
    # The far frame closes every item; the near frame loads it again, gives
    # the new player the item's HRTF flag, places it and restarts it.
    return Scenario(pool, 2 * n, run, {
        "close": n, "load": n, "setattr": n, PLACEMENT + "/15": n, "play_looped": n,
    }, check=check)


def make_listener_1d(mod, n):
    pool = mod.SoundPool()
    fill_1d(pool, n, "loop1d.ogg")
    run = _path_runner(pool.update_listener_1d, [(p[0],) for p in LISTENER_PATH])
    return Scenario(pool, n, run, {PLACEMENT + "/11": n})


def make_listener_2d(mod, n):
    pool = mod.SoundPool()
    fill_2d(pool, n, "loop2d.ogg", True)
    run = _path_runner(pool.update_listener_2d, [p[:2] for p in LISTENER_PATH])
    return Scenario(pool, n, run, {PLACEMENT + "/15": n})


ZONE_BOX = (0, 10, 0, 10, -1, 1)
SHOT_3D = "shot3d.ogg"


@contextlib.contextmanager
def zones_world():
    """Reverb, echo and EAX reverb zones around the 3-D shots, which end at
    once (length 0), so that housekeeping finds them finished."""
    zones = [_simhost.add_zone(kind, ZONE_BOX) for kind in ("reverb", "echo", "eaxreverb")]
    _simhost.lengths[SHOT_3D] = 0.0
    try:
        yield
    finally:
        for zone in zones:
            _simhost.remove_zone(zone)
        _simhost.lengths.pop(SHOT_3D, None)


def make_play_3d_zones(mod, n):
    _require(n % 8 == 0, "plays per run must be a multiple of the cleaning cycle (8)")
    pool = mod.SoundPool()
    play = pool.play_3d
    plays = range(n)

    def run():
        for _ in plays:
            play(SHOT_3D, 0.5, 0.5, 0.0, 5, 5, 0)

    # One run from a fresh pool reaches the steady state: every 8th play
    # sweeps the 8 shots before it.
    run()

    def check():
        return [] if len(pool.items) <= 9 else ["the pool grew to %d items" % len(pool.items)]
    # Per play: a sound object, its load and placement, two zone look-ups and
    # one slot, effect, set_effect and add_effect per kind, 46 attribute
    # writes (HRTF flag, slot and effect three times, 12 reverb, 5 echo and
    # 22 EAX reverb values), the start; per cleaning of a shot: two playing()
    # and a close().
    return Scenario(pool, n, run, {
        "sound": n, "load": n, PLACEMENT + "/15": n, "play": n,
        "get_reverb_at": 2 * n, "get_echo_at": 2 * n, "get_eaxreverb_at": 2 * n,
        "EFXslot": 3 * n, "reverb": n, "echo": n, "EAXreverb": n,
        "set_effect": 3 * n, "add_effect": 3 * n, "setattr": 46 * n,
        "playing": 2 * n, "close": n,
    }, check=check)


def _sweep_scenario(pool, n, fill, play, expect_play):
    """``n`` finished one-shots in the pool, then one play whose housekeeping
    sweeps them all. The per-operation cost is per swept item."""

    def prepare():
        del pool.items[:]
        fill()
        _simhost.tick(5.0)
        pool.clean_frequency = 1

    def check():
        return [] if len(pool.items) == 1 else ["%d items left after the sweep" % len(pool.items)]
    expect = {"playing": 2 * n, "close": n}
    expect.update(expect_play)
    return Scenario(pool, n, play, expect, prepare=prepare, check=check)


def make_stationary_sweep(mod, n):
    pool = mod.SoundPool()
    name = "step.ogg"

    def fill():
        with _countdown_off(pool):
            for _ in range(n):
                _require(not isinstance(pool.play_stationary(name), int), "play_stationary failed")

    def play():
        pool.play_stationary(name)
    # The play: sound object, load, two look-ups per zone kind (none found),
    # pitch and the player's stationary flag, the start.
    return _sweep_scenario(pool, n, fill, play, {
        "sound": 1, "load": 1, "get_reverb_at": 2, "get_echo_at": 2,
        "get_eaxreverb_at": 2, "setattr": 2, "play": 1,
    })


def make_2d_sweep(mod, n):
    pool = mod.SoundPool()
    name = "shot2d.ogg"

    def play():
        pool.play_2d(name, 0, 0, 3, 4, False)
    return _sweep_scenario(pool, n, lambda: fill_2d(pool, n, name, False), play, {
        "sound": 1, "load": 1, PLACEMENT + "/15": 1, "play": 1,
    })


def _alternating(update, first, second):
    state = [False]

    def run():
        flip = state[0] = not state[0]
        for args in (first if flip else second):
            update(*args)
    return run


def make_update_sound(mod, n):
    pool = mod.SoundPool()
    items = fill_3d(pool, n, "move3d.ogg")
    pool.update_listener_3d(*NEAR_LISTENER)
    there = [(s, s.x + 0.5, s.y, s.z) for s in items]
    back = [(s, s.x - 0.5, s.y, s.z) for s in items]
    run = _alternating(pool.update_sound_3d, there, back)
    return Scenario(pool, n, run, {PLACEMENT + "/15": n})


def make_update_range(mod, n):
    pool = mod.SoundPool()
    items = fill_3d(pool, n, "box3d.ogg")
    pool.update_listener_3d(*NEAR_LISTENER)
    wide = [(s, 1, 1, 2, 2, 0.5, 0.5, 90) for s in items]
    narrow = [(s, 0, 0, 0, 0, 0, 0, 0) for s in items]
    run = _alternating(pool.update_sound_range_3d, wide, narrow)
    return Scenario(pool, n, run, {PLACEMENT + "/15": n})


def _all_paused(items, paused):
    wrong = sum(1 for s in items if bool(s.paused) != paused)
    return ["%d items not %s" % (wrong, "paused" if paused else "resumed")] if wrong else []


def make_pause_all(mod, n):
    pool = mod.SoundPool()
    items = fill_3d(pool, n, "pause3d.ogg")
    # Asking whether an item plays, then pausing it, asks the host four times.
    return Scenario(pool, n, pool.pause_all, {"playing": 4 * n, "stop": n},
                    prepare=pool.resume_all, check=lambda: _all_paused(items, True))


def make_resume_all(mod, n):
    pool = mod.SoundPool()
    items = fill_3d(pool, n, "resume3d.ogg")
    return Scenario(pool, n, pool.resume_all,
                    {"playing": n, "play_looped": n, PLACEMENT + "/15": n},
                    prepare=pool.pause_all, check=lambda: _all_paused(items, False))


SHOT_COUNTED = "counted2d.ogg"


@contextlib.contextmanager
def counting_world():
    """Each loaded implementation's item class put back after the row (its
    pools make items of a game's own subclass); the shots end at once."""
    loaded = [sys.modules[name] for name in MODULE_NAMES.values() if name in sys.modules]
    saved = [(module, module.SoundPoolItem) for module in loaded]
    _simhost.lengths[SHOT_COUNTED] = 0.0
    try:
        yield
    finally:
        for module, item_class in saved:
            module.SoundPoolItem = item_class
        _simhost.lengths.pop(SHOT_COUNTED, None)


def make_counting_plays(mod, n):
    _require(n % 8 == 0, "plays per run must be a multiple of the cleaning cycle (8)")

    # A game's own classes that number their instances and count plays in
    # class attributes: each play gives both classes a new version.
    class Item(mod.SoundPoolItem):
        made = 0

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.number = Item.made
            Item.made += 1

    class Pool(mod.SoundPool):
        plays = 0

        def play_2d(self, *args):
            Pool.plays += 1
            return super().play_2d(*args)

    mod.SoundPoolItem = Item
    pool = Pool()
    play = pool.play_2d
    plays = range(n)

    def run():
        for _ in plays:
            play(SHOT_COUNTED, 0, 0, 3, 4, False)

    # As in d: from the first run on, every 8th play sweeps the 8 before it.
    run()

    def check():
        problems = [] if len(pool.items) <= 9 else ["the pool grew to %d items" % len(pool.items)]
        if not all(type(s) is Item for s in pool.items):
            problems.append("an item is not of the game's class")
        return problems
    return Scenario(pool, n, run, {
        "sound": n, "load": n, PLACEMENT + "/15": n, "play": n, "playing": 2 * n, "close": n,
    }, check=check)


def make_listener_classes(mod, n):
    # Items of six subclasses of a game's own, in turn, all in one pool.
    base = mod.SoundPoolItem
    classes = [type("Item%d" % k, (base,), {"kind": k}) for k in range(6)]
    pool = mod.SoundPool()
    try:
        with _countdown_off(pool):
            for i in range(n):
                mod.SoundPoolItem = classes[i % len(classes)]
                x, y, z = grid_point(i)
                _require(not isinstance(pool.play_3d("kinds3d.ogg", 0, 0, 0, x, y, z, 0, True), int),
                         "play_3d failed")
    finally:
        mod.SoundPoolItem = base
    items = list(pool.items)
    run = _path_runner(pool.update_listener_3d, LISTENER_PATH)

    def check():
        return [] if all(map(_loaded, items)) else ["an item was unloaded in range"]
    return Scenario(pool, n, run, {PLACEMENT + "/15": n}, check=check)


def make_listener_fields(mod, n):
    # Row a's pool, with two fields of the game's own added to every item.
    # Once a class has many instances the interpreter lets its shared keys
    # take one new name at most, so every item keeps its attributes in a dict
    # of its own.
    scenario = make_listener_3d(mod, n)
    for i, s in enumerate(scenario.pool.items):
        s.owner = i
        s.tag = "step"
    return scenario


UNLOADABLE = "none.ogg"


@contextlib.contextmanager
def unloadable_world():
    """A file the host cannot open, for plays that give -1."""
    _simhost.unloadable.add(UNLOADABLE)
    try:
        yield
    finally:
        _simhost.unloadable.discard(UNLOADABLE)


def make_failed_moves(mod, n):
    # A game keeps what each play returned and moves every source each frame,
    # also those whose play failed: beyond max_distance (-2) or a file that
    # did not load (-1). Moving either gives False.
    pool = mod.SoundPool()
    handles = [pool.play_3d("far3d.ogg", 0, 0, 0, 100 + i, 0, 0) for i in range(n // 2)]
    handles += [pool.play_extended_1d(UNLOADABLE, 0, 1, 0, 0, False, 0, 0, 0, 100) for _ in range(n - n // 2)]
    _require(set(handles) == {-2, -1}, "the plays did not fail as meant: %r" % (set(handles),))
    update = pool.update_sound_3d
    moves = [(s, 1 + i % 5, 2, 0) for i, s in enumerate(handles)]
    results = []

    def run():
        results[:] = [update(*args) for args in moves]

    def check():
        return [] if results and not any(results) else ["a move of a failed play did not give False"]
    return Scenario(pool, n, run, {}, check=check)


SHOT_SETTINGS = "settings3d.ogg"


@contextlib.contextmanager
def settings_world():
    """The shots of the settings row end at once (length 0)."""
    _simhost.lengths[SHOT_SETTINGS] = 0.0
    try:
        yield
    finally:
        _simhost.lengths.pop(SHOT_SETTINGS, None)


def make_settings_plays(mod, n):
    _require(n % 8 == 0, "plays per run must be a multiple of the cleaning cycle (8)")
    # A game that keeps its sounds' settings in a JSON file plays them by
    # keyword: the names are equal to the parameters' but not the same strs.
    settings = json.loads(json.dumps(dict(
        filename=SHOT_SETTINGS, listener_x=0.5, listener_y=0.5, listener_z=0.0, sound_x=5, sound_y=5,
        sound_z=0, rotation=0.0, left_range=1, right_range=1, backward_range=1, forward_range=1,
        upper_range=0, lower_range=0, looping=False, offset=0, start_pan=0, start_volume=0,
        start_pitch=100, persistent=False)))
    _require(not any(key is sys.intern(key) for key in settings if len(key) > 1),
             "json gave interned keyword names")
    pool = mod.SoundPool()
    play = pool.play_extended_3d
    plays = range(n)

    def run():
        for _ in plays:
            play(**settings)

    # As in d: from the first run on, every 8th play sweeps the 8 before it.
    run()

    def check():
        return [] if len(pool.items) <= 9 else ["the pool grew to %d items" % len(pool.items)]
    # Per play: a sound object, its load and placement, two look-ups per zone
    # kind (none found), the HRTF flag, the start; per cleaning of a shot: two
    # playing() and a close().
    return Scenario(pool, n, run, {
        "sound": n, "load": n, PLACEMENT + "/15": n, "play": n, "get_reverb_at": 2 * n,
        "get_echo_at": 2 * n, "get_eaxreverb_at": 2 * n, "setattr": n, "playing": 2 * n, "close": n,
    }, check=check)


class Row:
    def __init__(self, key, label, n, make, world=None, targeted=True):
        self.key = key
        self.label = label
        self.n = n
        self.make = make
        self.world = world or contextlib.nullcontext
        # Whether the row counts towards "every scenario at least 1.5x".
        self.targeted = targeted


SIZES = (10, 100, 1000, 10000)
ROWS = (
    [Row("a", "a update_listener_3d", n, make_listener_3d) for n in SIZES]
    + [Row("b", "b update_listener_3d far/near", n, make_far_near) for n in SIZES]
    + [
        Row("c", "c update_listener_1d", 1000, make_listener_1d),
        Row("c", "c update_listener_2d", 1000, make_listener_2d),
        Row("d", "d play_3d in zones", 8, make_play_3d_zones, zones_world),
        Row("e", "e play_stationary sweep", 1000, make_stationary_sweep),
        Row("e", "e play_2d sweep", 1000, make_2d_sweep),
        Row("f", "f update_sound_3d", 100, make_update_sound),
        Row("f", "f update_sound_range_3d", 100, make_update_range),
        Row("g", "g pause_all", 1000, make_pause_all),
        Row("g", "g resume_all", 1000, make_resume_all),
        Row("h", "h play_2d, counting classes", 8, make_counting_plays, counting_world, targeted=False),
        Row("h", "h update_listener_3d, 6 classes", 1000, make_listener_classes, targeted=False),
        Row("h", "h update_listener_3d, game fields", 1000, make_listener_fields, targeted=False),
        Row("h", "h update_sound_3d, failed plays", 100, make_failed_moves, unloadable_world, targeted=False),
        Row("h", "h play_extended_3d(**JSON settings)", 8, make_settings_plays, settings_world, targeted=False),
    ]
)
SCENARIO_KEYS = sorted({row.key for row in ROWS}) + ["memory"]


# ---------------------------------------------------------------------------
# Host calls of one run, recorded and replayed on their own


class HostTrace:
    """The host calls of one run: ``calls`` holds (function, arguments) to
    replay them, ``counts`` how many of each kind were made."""

    def __init__(self):
        self.calls = []
        self.counts = collections.Counter()

    def add(self, kind, function, args):
        self.calls.append((function, args))
        self.counts[kind] += 1


_METHODS = {
    "load": (sound.sound, "load"), "close": (sound.sound, "close"),
    "play": (sound.sound, "play"), "play_looped": (sound.sound, "play_looped"),
    "stop": (sound.sound, "stop"), "playing": (sound.Player, "playing"),
    "add_effect": (sound.Player, "add_effect"), "set_effect": (oal.EFXslot, "set_effect"),
}
_FUNCTIONS = {name: (g, name) for name in ("get_reverb_at", "get_echo_at", "get_eaxreverb_at")}
_CONSTRUCTORS = {"sound": (sound, "sound"), "EFXslot": (oal, "EFXslot"), "reverb": (oal, "reverb"),
                 "echo": (oal, "echo"), "EAXreverb": (oal, "EAXreverb")}


def _method_hook(trace, kind, function):
    def hook(owner, *args):
        trace.add(kind, function, (owner,) + args)
    return hook


def _function_hook(trace, kind, function):
    def hook(*args):
        trace.add(kind, function, args)
    return hook


def _constructor_hook(trace, kind, function):
    def hook():
        trace.add(kind, function, ())
    return hook


@contextlib.contextmanager
def recording_host_calls(trace):
    """Record into ``trace`` every host call made inside the block: members
    through the host's hooks, the placement through a recording stand-in and
    attribute writes on host objects from outside the host through
    ``_simhost.watching_writes``. Logging stays off: the host objects have a
    ``__setattr__`` of their own only inside the block."""
    hooks = _simhost.hooks
    saved_hooks = dict(hooks)
    for table, make in ((_METHODS, _method_hook), (_FUNCTIONS, _function_hook),
                        (_CONSTRUCTORS, _constructor_hook)):
        for kind, (owner, name) in table.items():
            hooks[kind] = make(trace, kind, getattr(owner, name))
    placement = getattr(sound_positioning, PLACEMENT)

    def recorded_placement(*args):
        trace.add("%s/%d" % (PLACEMENT, len(args)), placement, args)
        placement(*args)

    def recorded_write(obj, name, value):
        trace.add("setattr", setattr, (obj, name, value))

    setattr(sound_positioning, PLACEMENT, recorded_placement)
    try:
        with _simhost.watching_writes(recorded_write):
            yield trace
    finally:
        setattr(sound_positioning, PLACEMENT, placement)
        hooks.clear()
        hooks.update(saved_hooks)


def capture(scenario):
    """Prepare and run the scenario once, recording its host calls."""
    if scenario.prepare is not None:
        scenario.prepare()
    trace = HostTrace()
    with recording_host_calls(trace):
        scenario.run()
    return trace


def work_problems(scenario, trace):
    """What one recorded run did differently from what the scenario claims."""
    problems = []
    if trace.counts != scenario.expect:
        for kind in sorted(set(trace.counts) | set(scenario.expect)):
            made, claimed = trace.counts[kind], scenario.expect[kind]
            if made != claimed:
                problems.append("%s: %d calls, expected %d" % (kind, made, claimed))
    problems.extend(scenario.check())
    return problems


# ---------------------------------------------------------------------------
# Timing


class Config:
    def __init__(self, quick):
        self.quick = quick
        self.reps = 3 if quick else 15
        # A scenario that prepares each run times one run per sample, a
        # millisecond or less, so it takes more samples for a steady median.
        self.single_run_reps = 3 * self.reps
        self.sample_ns = 1_000_000 if quick else 10_000_000
        self.memory_n = 2000 if quick else 10000
        # The resident set only settles once the new items outgrow the free
        # memory left over from start-up, so it needs more of them.
        self.rss_n = 20000 if quick else 50000


def _timed_sample(scenario, k):
    """Nanoseconds for ``k`` runs (preparing each, untimed, when the
    scenario asks for it), with the collector off while the clock runs."""
    run = scenario.run
    prepare = scenario.prepare
    total = 0
    if prepare is None:
        gc.disable()
        try:
            t0 = time.perf_counter_ns()
            for _ in range(k):
                run()
            total = time.perf_counter_ns() - t0
        finally:
            gc.enable()
        return total
    for _ in range(k):
        prepare()
        gc.disable()
        try:
            t0 = time.perf_counter_ns()
            run()
            total += time.perf_counter_ns() - t0
        finally:
            gc.enable()
    return total


def _replay_sample(calls, k):
    gc.disable()
    try:
        t0 = time.perf_counter_ns()
        for _ in range(k):
            for function, args in calls:
                function(*args)
        return time.perf_counter_ns() - t0
    finally:
        gc.enable()


# A built-in that takes any positional arguments and does next to nothing:
# replaying the calls through it measures the replay loop itself.
_NOTHING = "".format


class Result:
    def __init__(self, row):
        self.row = row
        self.ns = {}
        self.host_ns = None
        self.problems = []

    @property
    def ratio(self):
        if self.ns.get("compiled") and "twin" in self.ns:
            return self.ns["twin"] / self.ns["compiled"]
        return None

    def host_share(self, impl):
        if self.host_ns is None or not self.ns.get(impl):
            return None
        return self.host_ns / self.ns[impl]


def measure_row(row, modules, config):
    result = Result(row)
    with row.world():
        scenarios = {impl: row.make(modules[impl], row.n) for impl in IMPLS}
        # The pools live through the whole row: keep them out of the
        # collections made between samples.
        gc.collect()
        gc.freeze()
        try:
            _time_row(result, scenarios, config)
        finally:
            gc.unfreeze()
            del scenarios
            gc.collect()
    return result


def _time_row(result, scenarios, config):
    # One untimed run each, then as many runs per sample as make the
    # compiled module take about ``sample_ns``; the same for the twin.
    for impl in IMPLS:
        _timed_sample(scenarios[impl], 1)
    if scenarios["compiled"].prepare is not None:
        k = 1
    else:
        single = max(1, _timed_sample(scenarios["compiled"], 1))
        k = max(1, min(1_000_000, math.ceil(config.sample_ns / single)))
    traces = {}
    for impl in IMPLS:
        traces[impl] = capture(scenarios[impl])
        result.problems.extend("%s: %s" % (impl, p)
                               for p in work_problems(scenarios[impl], traces[impl]))
    if traces["compiled"].counts != traces["twin"].counts:
        result.problems.append("compiled and twin made different host calls")
    # The host calls alone take part in the rotation as a third contender, so
    # that a machine that speeds up or slows down during the row shifts all
    # three alike.
    host_calls = traces["compiled"].calls
    loop_only = [(_NOTHING, args) for _, args in host_calls]
    contenders = {impl: (lambda impl=impl: _timed_sample(scenarios[impl], k)) for impl in IMPLS}
    contenders["host"] = lambda: _replay_sample(host_calls, k)
    contenders["loop"] = lambda: _replay_sample(loop_only, k)
    names = list(contenders)
    for name in names:
        contenders[name]()
    samples = {name: [] for name in names}
    reps = config.reps if scenarios["compiled"].prepare is None else config.single_run_reps
    for rep in range(reps):
        shift = rep % len(names)
        for name in names[shift:] + names[:shift]:
            gc.collect()
            samples[name].append(contenders[name]())
    ops = scenarios["compiled"].ops
    median = {name: statistics.median(samples[name]) / (k * ops) for name in names}
    for impl in IMPLS:
        result.ns[impl] = median[impl]
    result.host_ns = max(0.0, median["host"] - median["loop"])


def measure_scaling(mod, config, small=1000, large=10000):
    """The compiled cost per item of scenario a at ``large`` over that at
    ``small``, the two pools sampled alternately so that a change in the
    machine's speed between rows does not show up as a change of cost."""
    scenarios = {n: make_listener_3d(mod, n) for n in (small, large)}
    gc.collect()
    gc.freeze()
    try:
        runs = {}
        for n, scenario in scenarios.items():
            _timed_sample(scenario, 1)
            single = max(1, _timed_sample(scenario, 1))
            runs[n] = max(1, math.ceil(config.sample_ns / single))
            _timed_sample(scenario, runs[n])
        samples = {n: [] for n in scenarios}
        order = [small, large]
        for rep in range(config.reps):
            for n in (order if rep % 2 == 0 else order[::-1]):
                gc.collect()
                per_item = _timed_sample(scenarios[n], runs[n]) / (runs[n] * scenarios[n].ops)
                samples[n].append(per_item)
        return statistics.median(samples[large]) / statistics.median(samples[small])
    finally:
        gc.unfreeze()
        del scenarios
        gc.collect()


# ---------------------------------------------------------------------------
# Memory


def _rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def _build_pool(mod, n):
    pool = mod.SoundPool()
    fill_3d(pool, n, "mem3d.ogg")
    return pool


def traced_bytes_per_item(mod, n):
    """Bytes that stay allocated, as tracemalloc sees them, per item made
    through play_3d, host sound objects and players included."""
    _build_pool(mod, 16)  # first-use allocations are not the items'
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        pool = _build_pool(mod, n)
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    _require(len(pool.items) == n, "the pool holds %d items, not %d" % (len(pool.items), n))
    return (after - before) / n


def rss_bytes_per_item(mod, n):
    """Growth of the resident set per item made through play_3d. Sees memory
    that bypasses the interpreter's allocators, which tracemalloc does not."""
    _build_pool(mod, 16)
    gc.collect()
    before = _rss_bytes()
    pool = _build_pool(mod, n)
    gc.collect()
    after = _rss_bytes()
    _require(len(pool.items) == n, "the pool holds %d items, not %d" % (len(pool.items), n))
    return (after - before) / n


def rss_in_fresh_process(impl, n):
    """``rss_bytes_per_item`` measured in a new interpreter, or None."""
    if not os.path.exists("/proc/self/statm"):
        return None
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--memory-child", impl, str(n)],
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        return None
    return float(done.stdout.split()[-1])


def measure_memory(modules, config):
    n = config.memory_n
    traced = {impl: traced_bytes_per_item(modules[impl], n) for impl in IMPLS}
    rss = {impl: rss_in_fresh_process(impl, config.rss_n) for impl in IMPLS}
    return n, traced, config.rss_n, rss


def memory_child(impl, n):
    mod = load_impl(impl)
    with quiet_host():
        print(rss_bytes_per_item(mod, n))
    return 0


# ---------------------------------------------------------------------------
# Report

COLUMNS = ("scenario", "N", "compiled ns/op", "twin ns/op", "twin/compiled",
           "host ns/op", "host share compiled", "host share twin", "work")


def _fmt_ns(value):
    return "-" if value is None else "%.1f" % value


def _fmt_ratio(value):
    return "-" if value is None else "%.2f" % value


def _fmt_share(value):
    return "-" if value is None else "%.0f%%" % (100 * value)


def _line(cells, widths):
    return " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip()


def row_cells(result):
    return (result.row.label, "{:,}".format(result.row.n), _fmt_ns(result.ns.get("compiled")),
            _fmt_ns(result.ns.get("twin")), _fmt_ratio(result.ratio), _fmt_ns(result.host_ns),
            _fmt_share(result.host_share("compiled")), _fmt_share(result.host_share("twin")),
            "see note" if result.problems else "ok")


def _widths(rows):
    label = max([len(COLUMNS[0])] + [len(row.label) for row in rows])
    return (label,) + tuple(max(len(c), 8) for c in COLUMNS[1:])


def _verdict(ok):
    return "met" if ok else "NOT met"


def _ceiling(result):
    """A loose upper bound on the ratio this scenario allows: the twin's time
    over the time of the host calls replayed alone. The replay frees nothing
    (its objects were released on the recorded run), so work that every
    implementation pays, such as freeing removed items and released players,
    is not in it."""
    if not result.host_ns:
        return ""
    return ("; replayed alone, its host calls would allow at most %.2fx (a loose bound: "
            "the freeing both pay is not in the replay)" % (result.ns["twin"] / result.host_ns))


def target_lines(results, memory, scaling):
    by_key = {(r.row.key, r.row.n): r for r in results if r.ratio is not None}
    lines = []
    a1k = by_key.get(("a", 1000))
    if a1k is not None:
        lines.append("(a) N=1,000: compiled at least 3x faster than twin: %.2fx, %s"
                     % (a1k.ratio, _verdict(a1k.ratio >= 3.0)))
    else:
        lines.append("(a) N=1,000: compiled at least 3x faster than twin: not measured")
    if scaling is not None:
        lines.append("(a) N=10,000 cost per item within 20%% of N=1,000 (compiled, the two "
                     "sampled alternately): %.2fx, %s" % (scaling, _verdict(abs(scaling - 1.0) <= 0.20)))
    else:
        lines.append("(a) N=10,000 cost per item within 20% of N=1,000 (compiled): not measured")
    measured = [r for r in results if r.ratio is not None and r.row.targeted]
    if measured:
        low = min(measured, key=lambda r: r.ratio)
        below = [r for r in measured if r.ratio < 1.5]
        lines.append("every scenario at least 1.5x: lowest %.2fx (%s N=%s), %s"
                     % (low.ratio, low.row.label, "{:,}".format(low.row.n), _verdict(not below)))
        for r in below:
            lines.append("  below 1.5x: %s N=%s at %.2fx%s"
                         % (r.row.label, "{:,}".format(r.row.n), r.ratio, _ceiling(r)))
    else:
        lines.append("every scenario at least 1.5x: not measured")
    if memory is not None:
        _, traced, _, rss = memory
        share = traced["compiled"] / traced["twin"]
        lines.append("memory per item at most 1.25x the twin's (tracemalloc): %.2fx, %s"
                     % (share, _verdict(share <= 1.25)))
        if rss["compiled"] and rss["twin"]:
            rss_share = rss["compiled"] / rss["twin"]
            lines.append("  cross-check, resident set: %.2fx, %s" % (rss_share, _verdict(rss_share <= 1.25)))
    else:
        lines.append("memory per item at most 1.25x the twin's: not measured")
    return lines


def memory_lines(memory):
    n, traced, rss_n, rss = memory
    lines = ["Memory per pooled item (play_3d, host sound objects and players included)",
             "measure | compiled bytes/item | twin bytes/item | compiled/twin"]
    lines.append("tracemalloc, N=%s | %.0f | %.0f | %.2f"
                 % ("{:,}".format(n), traced["compiled"], traced["twin"],
                    traced["compiled"] / traced["twin"]))
    if rss["compiled"] and rss["twin"]:
        lines.append("resident set, fresh process, N=%s | %.0f | %.0f | %.2f"
                     % ("{:,}".format(rss_n), rss["compiled"], rss["twin"],
                        rss["compiled"] / rss["twin"]))
    else:
        lines.append("resident set, fresh process | not available")
    return lines


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Frame-time benchmark of sound_pool against its twin.")
    parser.add_argument("--quick", action="store_true",
                        help="fewer and shorter repetitions, for a smoke run")
    parser.add_argument("--scenario", action="append", choices=SCENARIO_KEYS, metavar="NAME",
                        help="run only this scenario (%s); may be repeated" % ", ".join(SCENARIO_KEYS))
    parser.add_argument("--memory-child", nargs=2, metavar=("IMPL", "N"), help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    if args.memory_child:
        impl, n = args.memory_child
        return memory_child(impl, int(n))
    try:
        modules = {impl: load_impl(impl) for impl in IMPLS}
    except ImportError as error:
        print("cannot import the module under test: %s" % error)
        return 0
    config = Config(args.quick)
    chosen = set(args.scenario or SCENARIO_KEYS)
    rows = [row for row in ROWS if row.key in chosen]
    print("sound_pool frame-time benchmark: compiled %s against twin %s"
          % (modules["compiled"].__file__, modules["twin"].__file__))
    print("Python %s; %s; median of %d repetitions (%d for e and g, which time one run "
          "per sample), compiled and twin alternating; no-op placement, host logging off"
          % (sys.version.split()[0], "quick run" if config.quick else "full run",
             config.reps, config.single_run_reps))
    print()
    results = []
    errors = []
    memory = None
    scaling = None
    with quiet_host():
        if rows:
            widths = _widths(rows)
            print(_line(COLUMNS, widths), flush=True)
            for row in rows:
                try:
                    result = measure_row(row, modules, config)
                except Exception:
                    errors.append("%s N=%d failed:\n%s" % (row.label, row.n, traceback.format_exc()))
                    print(_line((row.label, "{:,}".format(row.n), "failed"), widths), flush=True)
                    continue
                results.append(result)
                print(_line(row_cells(result), widths), flush=True)
        if "a" in chosen:
            try:
                scaling = measure_scaling(modules["compiled"], config)
            except Exception:
                errors.append("scaling of scenario a failed:\n%s" % traceback.format_exc())
        if "memory" in chosen:
            try:
                memory = measure_memory(modules, config)
            except Exception:
                errors.append("memory failed:\n%s" % traceback.format_exc())
    notes = [(r, p) for r in results for p in r.problems]
    if notes:
        print()
        print("Notes")
        for r, problem in notes:
            print("%s N=%s: %s" % (r.row.label, "{:,}".format(r.row.n), problem))
    for error in errors:
        print()
        print(error.rstrip())
    if memory is not None:
        print()
        for line in memory_lines(memory):
            print(line)
    print()
    print("Targets")
    for line in target_lines(results, memory, scaling):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
