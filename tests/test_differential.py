"""Differential test: the compiled module against its pure-Python twin.

A hypothesis state machine plays random sequences of operations (plays of
every kind, listener and source moves, pause/resume/destroy, housekeeping,
direct item calls, attribute pokes, methods replaced on instances, clock
ticks, host faults and hooks, zones, ``g.aim`` and ``g.me`` changes). The
sequence runs live on the compiled module; at the end the host is reset and
the same sequence is replayed on the twin. Every step yields an observation:

* the result (value and exact type; pools and items by their index in the
  run's object tables, host objects by label) or the exception raised
  (type and message);
* the host log entries the step made, numbers compared with their type;
* the exception line of every traceback the step printed to stderr.

The two runs must agree step by step, and at the end every pool's and
item's attribute dictionary (keys in order), and those of their host sound
objects and players, must agree too. Host labels make the runs comparable
because both start from ``_simhost.reset()``.

The bounded run below is part of the normal suite. A long run:

    SOUND_POOL_LONG=1 .venv/bin/python -m pytest tests/test_differential.py

(``SOUND_POOL_EXAMPLES=N`` sets the number of sequences of the long run.)

The plain tests at the end pin down, deterministically, the discrepancies
that the state machine found.
"""
import contextlib
import importlib
import io
import os

import pytest
from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, rule

import _simhost
import globals as host_globals

IMPLS = [name for name in os.environ.get("SOUND_POOL_IMPLS", "compiled,twin").split(",") if name]
LONG = os.environ.get("SOUND_POOL_LONG") == "1"

pytestmark = pytest.mark.skipif(
    not {"compiled", "twin"} <= set(IMPLS), reason="needs both implementations")


def load(name):
    # The compiled module may be swapped by a rebuild; retry a failed import.
    for attempt in range(5):
        try:
            return importlib.import_module(name)
        except ImportError:
            if attempt == 4:
                raise
            importlib.invalidate_caches()


class HostAbort(BaseException):
    """A host failure that is not an Exception, as an interrupt is not."""


# -- values ---------------------------------------------------------------

NAN = float("nan")
COORDS = [0, 5, -60, 0.0, 2.5, -0.0, 49.5, 50, 50.0, 51, 100, 10 ** 20]
RANGES = [0, 1, 2, 0.5, 40, -3, -2.5, 60, 0.0]
ROTATIONS = [0, 90, 45.5, 180.0, -90, 360]
PANS = [0, 0.0, -0.0, 5, -20.5, NAN]
VOLUMES = [0, 0.0, -0.5, -3, 2]
PITCHES = [100, 100.0, 90, 0, 105.5]
OFFSETS = [0, 1, 0.5, -1, 2.0]
LOOPINGS = [True, False, 1, 2, 0, None, "yes", 1.0, ""]
FLAGS = [False, True, 0, 1, None, "x"]
NAMES = ["a.ogg", "whiz.ogg", "fly_whiz_2.wav", "Whiz.ogg", b"a.ogg", b"whiz.ogg", "bad.ogg", ""]
MAX_DISTANCES = [50, 2000, 2000.0, 0, -5, 10, 1999, True, 0.0, 30.5, None]

coord = st.sampled_from(COORDS)
rng = st.sampled_from(RANGES)
rotation = st.sampled_from(ROTATIONS)
pan = st.sampled_from(PANS)
volume = st.sampled_from(VOLUMES)
pitch = st.sampled_from(PITCHES)
offset = st.sampled_from(OFFSETS)
looping = st.sampled_from(LOOPINGS)
flag = st.sampled_from(FLAGS)
name = st.sampled_from(NAMES)
index = st.integers(0, 7)


class Ref:
    """An argument that names an object of the run: ``("item", k)``,
    ``("pool", k)`` or ``("lit", value)``; resolved per run."""

    def __init__(self, kind, value):
        self.kind, self.value = kind, value

    def __repr__(self):
        return "Ref(%r, %r)" % (self.kind, self.value)


sound_ref = st.one_of(
    st.builds(Ref, st.just("item"), index),
    st.builds(Ref, st.just("item"), index),
    st.builds(Ref, st.just("lit"), st.sampled_from([-1, -2, None, 0, True, 0.5])),
    st.builds(Ref, st.just("pool"), index),
)


def with_tail(head, tail):
    """(args, kwargs): the required ``head`` strategies, then a prefix of the
    optional ``tail`` (name, strategy) pairs, by position or by keyword."""
    @st.composite
    def build(draw):
        args = tuple(draw(s) for s in head)
        count = draw(st.integers(0, len(tail)))
        by_keyword = draw(st.booleans())
        extra = [(key, draw(s)) for key, s in tail[:count]]
        if by_keyword:
            return args, dict(extra)
        return args + tuple(value for _, value in extra), {}
    return build()


PLAYS = {
    "play_stationary": with_tail([name], [("looping", looping), ("persistent", flag)]),
    "play_stationary_extended": with_tail(
        [name, looping, offset, pan, volume, pitch],
        [("memory", flag), ("persistent", flag)]),
    "play_1d": with_tail([name, coord, coord, looping], [("persistent", flag)]),
    "play_extended_1d": with_tail(
        [name, coord, coord, rng, rng, looping, offset, pan, volume, pitch],
        [("persistent", flag)]),
    "play_2d": with_tail([name, coord, coord, coord, coord, looping], [("persistent", flag)]),
    "play_extended_2d": with_tail(
        [name, coord, coord, coord, coord, rng, rng, rng, rng, looping, offset,
         pan, volume, pitch],
        [("persistent", flag)]),
    "play_3d": with_tail(
        [name, coord, coord, coord, coord, coord, coord],
        [("rotation", rotation), ("looping", looping), ("persistent", flag), ("alhrtf", flag)]),
    "play_extended_3d": with_tail(
        [name, coord, coord, coord, coord, coord, coord, rotation, rng, rng, rng, rng,
         rng, rng, looping, offset, pan, volume, pitch, flag],
        [("alhrtf", flag)]),
}

# Operations on one sound of a pool: method -> strategies after ``s``.
SOUND_OPS = {
    "update_sound_1d": [coord],
    "update_sound_2d": [coord, coord],
    "update_sound_3d": [coord, coord, coord],
    "update_sound_start_values": [pan, volume, pitch],
    "update_sound_range_1d": [rng, rng],
    "update_sound_range_2d": [rng, rng, rng, rng, rotation],
    "update_sound_range_3d": [rng, rng, rng, rng, rng, rng, rotation],
}
CONTROLS = ["pause_sound", "resume_sound", "destroy_sound", "sound_is_active", "sound_is_playing"]

POOL_OPS = ["pause_all", "resume_all", "destroy_all", "clean_unused"]

ITEM_CALLS = {
    "update": [coord, coord, coord, rotation, st.sampled_from(MAX_DISTANCES)],
    "get_total_distance": [coord, coord, coord],
    "update_listener_position": [coord, coord, coord, rotation],
    "reset": [],
}

ITEM_KEYWORDS = {
    "filename": name, "x": coord, "y": coord, "z": coord, "looping": looping,
    "is_3d": flag, "stationary": flag, "left_range": rng, "right_range": rng,
    "paused": flag, "start_pitch": pitch, "handle": st.just("not a handle"),
    "colour": st.just("red"),
}

POOL_POKES = {
    "max_distance": st.sampled_from(MAX_DISTANCES),
    "clean_frequency": st.sampled_from([1, 0, -3, 8, 2.0]),
    "last_rotation": rotation,
    "last_listener_x": coord,
    "pan_step": st.sampled_from([0, 20.0, -1.5]),
}

ITEM_POKES = {
    "looping": st.sampled_from([True, False, 0, 2, None]),
    "paused": st.sampled_from([True, False, 1, 0]),
    "stationary": st.sampled_from([True, False]),
    "is_3d": st.sampled_from([True, False, 0, 1.0]),
    "alhrtf": st.sampled_from([True, False]),
    "filename": name,
    "x": coord,
    "handle": st.just(None),
}

POOL_WRAPPABLE = [
    "update_listener_3d", "play_extended_1d", "play_extended_2d", "play_extended_3d",
    "play_stationary_extended", "sound_is_active", "sound_is_playing", "pause_sound",
    "resume_sound", "update_sound_3d", "update_sound_range_3d", "clean_unused",
]
ITEM_WRAPPABLE = ["update", "get_total_distance", "update_listener_position", "reset", "__init__"]

FAULT_MEMBERS = [
    "load", "close", "playing", "add_effect", "position_sound_custom_3d", "play",
    "play_looped", "stop", "get_reverb_at", "get_echo_at", "sound", "EFXslot",
    "set_effect", "reverb",
]

BOXES = [
    (-10, 10, -10, 10, -10, 10), (-200, 200, -200, 200, -200, 200),
    (40, 60, -5, 5, -5, 5), (0, 0, 0, 0, 0, 0), (-5, 5, -5, 5, -5, 5),
]
ZONE_DROPS = {"reverb": "gain", "echo": "spread", "eaxreverb": "echo_time"}


# -- one run --------------------------------------------------------------

class Wrapper:
    """Replaces a method on one instance: logs the call, then runs the
    class's own method on that instance."""

    def __init__(self, owner, method):
        self.owner, self.method = owner, method

    def __call__(self, *args, **kwargs):
        _simhost.log.append(("wrapped", self.method, args, tuple(sorted(kwargs.items()))))
        return getattr(type(self.owner), self.method)(self.owner, *args, **kwargs)


def exception_lines(text):
    """The exception line of every traceback in ``text`` (file paths and
    frames differ between the implementations; the exception does not)."""
    found = []
    blocks = text.split("Traceback (most recent call last):\n")[1:]
    for block in blocks:
        lines = [line for line in block.splitlines()
                 if line and not line.startswith(" ")
                 and not line.startswith("During handling of the above exception")
                 and not line.startswith("The above exception was the direct cause")]
        found.append(lines[-1] if lines else "")
    return found


class Run:
    """One implementation's world: its pools, items and zones, by index."""

    def __init__(self, module):
        self.module = module
        self.pools = []
        self.items = []
        self.zones = []

    # Normalisation: values comparable across the two runs.
    def norm(self, value):
        if isinstance(value, _simhost.HostObject):
            return ("host", _simhost.label(value))
        if isinstance(value, self.module.SoundPoolItem):
            if not any(value is item for item in self.items):
                self.items.append(value)
            return ("item", next(i for i, item in enumerate(self.items) if item is value))
        if isinstance(value, self.module.SoundPool):
            if not any(value is pool for pool in self.pools):
                self.pools.append(value)
            return ("pool", next(i for i, pool in enumerate(self.pools) if pool is value))
        if isinstance(value, (tuple, list)):
            return (type(value).__name__, [self.norm(v) for v in value])
        if isinstance(value, dict):
            return ("dict", [(k, self.norm(v)) for k, v in value.items()])
        if isinstance(value, Wrapper):
            return ("wrapper", value.method)
        if isinstance(value, _simhost.Zone):
            return ("zone", value.kind, value.box)
        if value is None or isinstance(value, (bool, int, float, str, bytes)):
            return (type(value).__name__, repr(value))
        return (type(value).__name__, "?")

    def resolve(self, arg):
        if not isinstance(arg, Ref):
            return arg
        if arg.kind == "lit":
            return arg.value
        # Counted from the newest, so that small indices name fresh sounds.
        table = self.items if arg.kind == "item" else self.pools
        return table[-1 - arg.value % len(table)] if table else -1

    def pool(self, k):
        return self.pools[k % len(self.pools)]

    def item(self, k):
        return self.items[-1 - k % len(self.items)] if self.items else None

    def step(self, op):
        del _simhost.log[:]
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            try:
                outcome = ("ok", self.norm(self.perform(*op)))
            except (Exception, HostAbort) as error:
                outcome = ("raise", type(error).__name__, str(error))
        return outcome, self.norm(list(_simhost.log)), exception_lines(err.getvalue())

    def perform(self, kind, *args):
        return getattr(self, "op_" + kind)(*args)

    def op_new_pool(self, args, kwargs):
        return self.module.SoundPool(*args, **kwargs)

    def op_call(self, k, method, args, kwargs):
        args = [self.resolve(a) for a in args]
        return getattr(self.pool(k), method)(*args, **kwargs)

    def op_item_call(self, k, method, args):
        item = self.item(k)
        if item is None:
            return None
        return getattr(item, method)(*args)

    def op_new_item(self, kwargs):
        return self.module.SoundPoolItem(**kwargs)

    def op_poke(self, ref, attr, value):
        target = self.resolve(ref)
        if isinstance(target, int):
            return None
        setattr(target, attr, value)

    def op_wrap(self, ref, method):
        target = self.resolve(ref)
        if isinstance(target, int):
            return None
        setattr(target, method, Wrapper(target, method))

    def op_tick(self, dt):
        _simhost.tick(dt)

    def op_fault(self, member, kind):
        if kind is None:
            _simhost.faults.pop(member, None)
        else:
            error = HostAbort if kind == "abort" else RuntimeError
            _simhost.faults[member] = error(member + " failed")

    def op_hook(self, member, action):
        if action is None:
            _simhost.hooks.pop(member, None)
        elif action == "tick":
            _simhost.hooks[member] = lambda *args: _simhost.tick(0.6)
        else:
            # Re-entrancy: the host drops the last sound of the first pool
            # while the module walks or builds.
            items = self.pools[0].items

            def pop(*args):
                if items:
                    items.pop()
            _simhost.hooks[member] = pop

    def op_host_set(self, which, filename, add):
        target = getattr(_simhost, which)
        if add:
            target.add(filename)
        else:
            target.discard(filename)

    def op_length(self, filename, seconds):
        _simhost.lengths[filename] = seconds

    def op_override(self, value):
        _simhost.playing_override = value

    def op_aim(self, value):
        host_globals.aim = value

    def op_me(self, x, y, z):
        me = host_globals.me
        me.x, me.y, me.z = x, y, z

    def op_add_zone(self, kind, box, drop):
        record = _simhost.add_zone(kind, box)
        if drop:
            delattr(record, "_" + ZONE_DROPS[kind])
        self.zones.append(record)
        return record

    def op_remove_zone(self, k):
        if not self.zones:
            return None
        _simhost.remove_zone(self.zones.pop(k % len(self.zones)))

    def snapshot(self):
        """Every pool's and item's attributes, and their host objects'."""
        state = []
        for obj in self.pools + self.items:
            state.append([(key, self.norm(value)) for key, value in vars(obj).items()])
            handle = vars(obj).get("handle")
            for host_obj in (handle, getattr(handle, "player", None)):
                if isinstance(host_obj, _simhost.HostObject):
                    state.append((_simhost.label(host_obj),
                                  [(k, self.norm(v)) for k, v in vars(host_obj).items()]))
        return state


def replay(module, ops):
    """Run ``ops`` on ``module`` from a fresh host; per-step observations and
    the final snapshot."""
    _simhost.reset()
    run = Run(module)
    try:
        observations = [run.step(op) for op in ops]
        return observations, run.snapshot()
    finally:
        _simhost.reset()


def first_difference(ops, compiled, twin):
    """A readable account of where the two runs part, or None."""
    for number, (op, left, right) in enumerate(zip(ops, compiled[0], twin[0])):
        if left != right:
            return ("step %d %r\n  compiled: %r\n  twin:     %r"
                    % (number, op, left, right))
    if compiled[1] != twin[1]:
        return "final state\n  compiled: %r\n  twin:     %r" % (compiled[1], twin[1])
    return None


ZONES = st.tuples(st.just("add_zone"), st.sampled_from(["reverb", "echo", "eaxreverb"]),
                  st.sampled_from(BOXES), st.sampled_from([False, False, False, True]))

# Changes to the simulated host: op tuples for ``Run.perform``.
HOST_OPS = st.one_of(
    st.tuples(st.just("tick"), st.sampled_from([0.5, 1.0, 2.5, 0.25])),
    st.tuples(st.just("fault"), st.sampled_from(FAULT_MEMBERS),
              st.sampled_from([None, None, "error", "abort"])),
    # A hook that drops a sound from the first pool acts only on members
    # that the walks by position reach, never inside a housekeeping pass.
    st.tuples(st.just("hook"), st.sampled_from(["stop", "play", "play_looped"]),
              st.sampled_from([None, "tick", "pop"])),
    st.tuples(st.just("hook"), st.sampled_from(["playing", "load"]), st.sampled_from([None, "tick"])),
    st.tuples(st.just("host_set"), st.sampled_from(["unloadable", "no_source"]),
              st.sampled_from(["bad.ogg", "a.ogg", b"a.ogg", "whiz.ogg"]), st.booleans()),
    st.tuples(st.just("length"), st.sampled_from(["a.ogg", "whiz.ogg", b"a.ogg"]),
              st.sampled_from([0.5, 3.0, 1.0])),
    st.tuples(st.just("override"), st.sampled_from([None, None, True, False, 0, 1, "yes"])),
    st.tuples(st.just("aim"), st.sampled_from([0, 2, 0.5, -1, 1.5, None])),
    st.tuples(st.just("me"), coord, coord, coord),
    ZONES,
    st.tuples(st.just("remove_zone"), index),
)


# -- the state machine ------------------------------------------------------

class Differential(RuleBasedStateMachine):
    """Draws the operations and runs them live on the compiled module; the
    twin replays them in the teardown and every observation is compared."""

    def __init__(self):
        super().__init__()
        _simhost.reset()
        self.run = Run(load("sound_pool"))
        self.ops = []
        self.observed = []

    def do(self, *op):
        self.ops.append(op)
        self.observed.append(self.run.step(op))

    @initialize(max_distance=st.sampled_from(MAX_DISTANCES[:6]), zones=st.lists(ZONES, max_size=2))
    def first_pool(self, max_distance, zones):
        for zone in zones:
            self.do(*zone)
        self.do("new_pool", (max_distance,), {})

    @rule(args=st.lists(st.sampled_from([50, 0, 2000, 10, -1.5, 3]), max_size=4))
    def new_pool(self, args):
        self.do("new_pool", tuple(args), {})

    @rule(pool=index, data=st.data(), method=st.sampled_from(sorted(PLAYS)))
    def play(self, pool, data, method):
        args, kwargs = data.draw(PLAYS[method], label="arguments")
        self.do("call", pool, method, args, kwargs)

    # Plays, listener moves and sound controls are drawn more often.
    play_again = play
    play_more = play

    @rule(pool=index, form=st.integers(1, 3), x=coord, y=coord, z=coord, rot=rotation)
    def listener(self, pool, form, x, y, z, rot):
        args = (x,) if form == 1 else (x, y) if form == 2 else (x, y, z, rot)
        self.do("call", pool, "update_listener_%dd" % form, args, {})

    listener_again = listener

    @rule(pool=index, s=sound_ref, data=st.data(), method=st.sampled_from(sorted(SOUND_OPS)))
    def sound_op(self, pool, s, data, method):
        args = tuple(data.draw(strategy) for strategy in SOUND_OPS[method])
        self.do("call", pool, method, (s,) + args, {})

    @rule(pool=index, s=sound_ref, method=st.sampled_from(CONTROLS))
    def control(self, pool, s, method):
        self.do("call", pool, method, (s,), {})

    control_again = control

    @rule(pool=index, method=st.sampled_from(POOL_OPS))
    def pool_op(self, pool, method):
        self.do("call", pool, method, (), {})

    @rule(item=index, data=st.data(), method=st.sampled_from(sorted(ITEM_CALLS)))
    def item_call(self, item, data, method):
        args = tuple(data.draw(strategy) for strategy in ITEM_CALLS[method])
        self.do("item_call", item, method, args)

    @rule(data=st.data(), keys=st.lists(st.sampled_from(sorted(ITEM_KEYWORDS)), unique=True, max_size=5))
    def new_item(self, data, keys):
        self.do("new_item", {key: data.draw(ITEM_KEYWORDS[key]) for key in keys})

    @rule(pool=index, data=st.data(), attr=st.sampled_from(sorted(POOL_POKES)))
    def poke_pool(self, pool, data, attr):
        self.do("poke", Ref("pool", pool), attr, data.draw(POOL_POKES[attr]))

    @rule(item=index, data=st.data(), attr=st.sampled_from(sorted(ITEM_POKES)))
    def poke_item(self, item, data, attr):
        self.do("poke", Ref("item", item), attr, data.draw(ITEM_POKES[attr]))

    @rule(what=st.one_of(
        st.tuples(st.just("pool"), index, st.sampled_from(POOL_WRAPPABLE)),
        st.tuples(st.just("item"), index, st.sampled_from(ITEM_WRAPPABLE))))
    def wrap(self, what):
        kind, k, method = what
        self.do("wrap", Ref(kind, k), method)

    @rule(op=HOST_OPS)
    def host(self, op):
        self.do(*op)

    host_again = host

    def teardown(self):
        compiled = (self.observed, self.run.snapshot())
        twin = replay(load("sound_pool_twin"), self.ops)
        difference = first_difference(self.ops, compiled, twin)
        assert difference is None, difference


Differential.TestCase.settings = settings(
    max_examples=int(os.environ.get("SOUND_POOL_EXAMPLES", "5000")) if LONG else 300,
    stateful_step_count=40,
    derandomize=not LONG,
    database=None,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much],
)

TestDifferential = Differential.TestCase
