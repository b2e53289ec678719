"""Differential test: the compiled module against its pure-Python twin.

A hypothesis state machine draws random sequences of operations: plays of
every kind, listener and source moves, start-value and range updates, pause,
resume and destroy, queries, housekeeping, direct item calls, attribute
pokes and deletions, methods replaced on instances, on classes and by a
change of class, instance dictionaries replaced or grown, module-level names
deleted, proxied or moved to the builtins, numbers that trace every operator
used on them, clock ticks, host faults and hooks, zones, ``g.aim`` and
``g.me`` changes, recording switched off and on.

The sequence runs live on the compiled module; at the end the host is reset
and the same sequence is replayed on the twin. Every step yields:

* the result (value and exact type; pools and items by their index in the
  run's object tables, host objects by label) or the exception raised (type
  and message);
* the log entries the step made: the host's, and those of the tracing
  numbers, proxies and replaced methods, numbers compared with their type;
* the exception line of every traceback the step printed to stderr.

The two runs must agree step by step, and at the end every pool's and
item's attribute dictionary (keys in order), and those of their host sound
objects and players, must agree too. Host labels make the runs comparable
because both start from ``_simhost.reset()``.

The bounded run is part of the normal suite (fixed seed, no example
database). A long run with fresh random sequences:

    SOUND_POOL_LONG=1 .venv/bin/python -m pytest tests/test_differential.py

(``SOUND_POOL_EXAMPLES=N`` sets the number of sequences of the long run,
5000 by default, of up to 60 steps each.) The bounded run plays 300
sequences of up to 40 steps, 100 under the sanitizer build
(``SOUND_POOL_SANITIZED=1``).

The plain tests at the end check the comparison itself: a known path seen
alike by both runs, and small changes to the twin that it must tell apart.
"""
import builtins
import contextlib
import importlib
import io
import operator
import os
import re
import time

import pytest
from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, precondition, rule

import _simhost
import globals as host_globals
import sound as host_sound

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
            time.sleep(0.5)
            importlib.invalidate_caches()


def note(*entry):
    """An entry of our own in the host log, in line with the host's."""
    _simhost.log.append(entry)


class HostAbort(BaseException):
    """A host failure that is not an Exception, as an interrupt is not."""


# -- numbers that show what is done with them ---------------------------------

def _raw(value):
    return value.v if isinstance(value, Traced) else value


class Traced:
    """A number-like object: every operator used on it is logged, and the
    arithmetic gives Traced results, so the order and the kind of each
    operation (``+`` or ``+=``, ``a < b`` or ``b > a``) show in the log."""

    __slots__ = ("v",)

    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return "Traced(%r)" % (self.v,)

    def __hash__(self):
        return hash(self.v)

    def __bool__(self):
        note("traced", "bool", self)
        return bool(self.v)

    def __float__(self):
        note("traced", "float", self)
        return float(self.v)

    def __abs__(self):
        note("traced", "abs", self)
        return Traced(abs(self.v))


def _arith(name, fn):
    def forward(self, other):
        note("traced", name, self, other)
        return Traced(fn(self.v, _raw(other)))

    def reflected(self, other):
        note("traced", "r" + name, self, other)
        return Traced(fn(_raw(other), self.v))

    def in_place(self, other):
        note("traced", "i" + name, self, other)
        return Traced(fn(self.v, _raw(other)))
    return forward, reflected, in_place


def _compare(name, fn):
    def method(self, other):
        note("traced", name, self, other)
        return fn(self.v, _raw(other))
    return method


for _name, _fn in (("add", operator.add), ("sub", operator.sub), ("mul", operator.mul)):
    _f, _r, _i = _arith(_name, _fn)
    setattr(Traced, "__%s__" % _name, _f)
    setattr(Traced, "__r%s__" % _name, _r)
    setattr(Traced, "__i%s__" % _name, _i)
for _name in ("lt", "le", "gt", "ge", "eq", "ne"):
    setattr(Traced, "__%s__" % _name, _compare(_name, getattr(operator, _name)))


def _loud(base):
    """A subclass of ``base`` (int or float) whose operators log and then
    answer as the base does: a true subclass, not an exact int or float."""
    namespace = {"__hash__": base.__hash__, "__slots__": ()}
    for op in ("add", "radd", "sub", "rsub", "lt", "le", "gt", "ge", "eq", "ne", "bool"):
        def method(self, *other, op=op, original=getattr(base, "__%s__" % op)):
            note("loud", op, base(self), *other)
            return original(self, *other)
        namespace["__%s__" % op] = method
    return type("Loud" + base.__name__.capitalize(), (base,), namespace)


LoudInt = _loud(int)
LoudFloat = _loud(float)


# -- values ---------------------------------------------------------------

NAN = float("nan")
COORDS = [0, 5, -60, 0.0, 2.5, -0.0, 49.5, 50, 50.0, 51, 100, 10 ** 20, 2 ** 53 + 1,
          float(2 ** 53), 2 ** 30, 2 ** 30 - 1, True, Traced(5), LoudInt(50), LoudFloat(2.5), "7"]
RANGES = [0, 1, 2, 0.5, 40, -3, -2.5, 60, 0.0, 2 ** 62, Traced(2), LoudInt(1), False, None]
ROTATIONS = [0, 90, 45.5, 180.0, -90, 360, Traced(90)]
PANS = [0, 0.0, -0.0, 5, -20.5, NAN, Traced(0.0)]
VOLUMES = [0, 0.0, -0.5, -3, 2, Traced(-1)]
PITCHES = [100, 100.0, 90, 0, 105.5, Traced(100), LoudFloat(100.0)]
OFFSETS = [0, 1, 0.5, -1, 2.0, Traced(1), LoudInt(0)]
LOOPINGS = [True, False, 1, 2, 0, None, "yes", 1.0, "", Traced(1), LoudInt(1)]
FLAGS = [False, True, 0, 1, None, "x", Traced(0)]
NAMES = ["a.ogg", "whiz.ogg", "fly_whiz_2.wav", "Whiz.ogg", b"a.ogg", b"whiz.ogg", "bad.ogg", ""]
MAX_DISTANCES = [50, 2000, 2000.0, 0, -5, 10, 1999, True, 0.0, 30.5, None, Traced(50),
                 LoudInt(2000), 10 ** 20]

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
# Pools by index: mostly the first one, so that sounds gather where the
# listener moves.
pool_index = st.sampled_from([0, 0, 0, 1, 2])


class Ref:
    """An argument that names an object of the run, resolved per run:
    ``("item", k)`` (counted from the newest), ``("pool", k)``, ``("handle",
    k)`` and ``("player", k)`` (of an item), or ``("lit", value)``."""

    def __init__(self, kind, value):
        self.kind, self.value = kind, value

    def __repr__(self):
        return "Ref(%r, %r)" % (self.kind, self.value)


def refs(*kinds):
    return st.builds(Ref, st.sampled_from(kinds), index)


sound_ref = st.one_of(
    refs("item"), refs("item"),
    st.builds(Ref, st.just("lit"), st.sampled_from([-1, -2, None, 0, True, 0.5])),
    refs("pool"),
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
    "clean_frequency": st.sampled_from([1, 0, -3, 8, 2.0, Traced(1)]),
    "last_rotation": rotation,
    "last_listener_x": coord,
    "pan_step": st.sampled_from([0, 20.0, -1.5]),
}

ITEM_POKES = {
    "looping": st.sampled_from([True, False, 0, 2, None, Traced(1)]),
    "paused": st.sampled_from([True, False, 1, 0, Traced(0)]),
    "stationary": st.sampled_from([True, False]),
    "is_3d": st.sampled_from([True, False, 0, 1.0]),
    "alhrtf": st.sampled_from([True, False]),
    "filename": name,
    "x": coord,
    "handle": st.just(None),
}

DELETABLE = {
    "item": ["looping", "paused", "alhrtf", "handle", "x", "filename", "stationary", "is_3d"],
    "pool": ["items", "max_distance", "clean_frequency", "last_rotation"],
    "handle": ["player", "source", "pitch"],
    "player": ["rolloff", "alhrtf"],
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

MODULE_NAMES = ["sound", "sound_positioning", "traceback", "g", "EFXslot", "reverb", "echo",
                "EAXreverb", "SoundPoolItem"]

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
        note("wrapped", self.method, args, tuple(kwargs.items()))
        return getattr(type(self.owner), self.method)(self.owner, *args, **kwargs)


class Proxy:
    """Stands for a host module under its module-level name: logs each
    attribute read, then reads the module's."""

    def __init__(self, tag, target):
        self._tag, self._target = tag, target

    def __getattr__(self, attr):
        note("read", self._tag, attr)
        return getattr(self._target, attr)


class LoggedList(list):
    """A pool's ``items`` that logs how it is used."""

    def __len__(self):
        note("items", "len")
        return list.__len__(self)

    def __getitem__(self, position):
        note("items", "getitem", position)
        return list.__getitem__(self, position)

    def __iter__(self):
        note("items", "iter")
        return list.__iter__(self)

    def append(self, value):
        note("items", "append")
        list.append(self, value)

    def remove(self, value):
        note("items", "remove")
        list.remove(self, value)


def logged_property(attr):
    """A data descriptor for ``attr`` that keeps the value in the instance
    dictionary and logs each get, set and delete."""
    def get(self):
        note("property", "get", attr)
        try:
            return vars(self)[attr]
        except KeyError:
            raise AttributeError(attr) from None

    def put(self, value):
        note("property", "set", attr)
        vars(self)[attr] = value

    def drop(self):
        note("property", "delete", attr)
        del vars(self)[attr]
    return property(get, put, drop)


def fallback(self, attr):
    """A ``__getattr__``: missing attributes read as a traced zero."""
    note("fallback", attr)
    return Traced(0)


DESCRIBED = {
    "item": ["looping", "paused", "handle", "x", "is_3d", "stationary", "alhrtf", "__getattr__"],
    "pool": ["items", "max_distance", "clean_frequency", "last_listener_x", "__getattr__"],
    "handle": ["player", "source", "pitch"],
    "player": ["rolloff", "alhrtf"],
}

ITEMS_SHAPES = {"copy": list, "reversed": lambda items: list(reversed(items)),
                "logged": LoggedList, "tuple": tuple}


def logged_factory(tag, factory):
    def make(*args, **kwargs):
        note("made", tag, args, tuple(kwargs.items()))
        return factory(*args, **kwargs)
    return make


def logged_subclass(base, methods):
    """A subclass of ``base`` whose ``methods`` log and then defer to it."""
    namespace = {}
    for method in methods:
        def override(self, *args, method=method, **kwargs):
            note("sub", method, args, tuple(kwargs.items()))
            return getattr(super(cls, self), method)(*args, **kwargs)
        namespace[method] = override
    cls = type(base.__name__, (base,), namespace)
    return cls


ADDRESS = re.compile(r" at 0x[0-9a-fA-F]+")


def message(error):
    return ADDRESS.sub("", str(error)).replace("sound_pool_twin", "sound_pool")


def exception_lines(text):
    """The exception line of every traceback in ``text`` (file paths and
    frames differ between the implementations; the exception does not)."""
    found = []
    for block in text.split("Traceback (most recent call last):\n")[1:]:
        lines = [line for line in block.splitlines()
                 if line and not line.startswith(" ")
                 and not line.startswith("During handling of the above exception")
                 and not line.startswith("The above exception was the direct cause")]
        found.append(message(lines[-1]) if lines else "")
    return found


class Run:
    """One implementation's world: its pools, items and zones, by index, and
    what it changed in the module, its classes and the builtins (undone by
    ``close``)."""

    def __init__(self, module):
        self.module = module
        self.item_cls = module.SoundPoolItem
        self.pool_cls = module.SoundPool
        self.saved_names = dict(vars(module))
        self.saved_classes = {cls: dict(cls.__dict__) for cls in (self.item_cls, self.pool_cls)}
        self.originals = {key: vars(module)[key] for key in MODULE_NAMES}
        self.builtins_added = set()
        self.host_classes_changed = []
        self.in_hook = False
        self.subclasses = {}
        self.pools = []
        self.items = []
        self.zones = []

    def close(self):
        for cls, attr in self.host_classes_changed:
            if attr in cls.__dict__:
                delattr(cls, attr)
        for name in self.builtins_added:
            vars(builtins).pop(name, None)
        for cls, saved in self.saved_classes.items():
            for key in [key for key in cls.__dict__ if key not in saved]:
                delattr(cls, key)
            for key, value in saved.items():
                if cls.__dict__.get(key) is not value:
                    setattr(cls, key, value)
        namespace = vars(self.module)
        for key in [key for key in namespace if key not in self.saved_names]:
            del namespace[key]
        namespace.update(self.saved_names)

    # Normalisation: values comparable across the two runs.
    def norm(self, value):
        if isinstance(value, _simhost.HostObject):
            return ("host", _simhost.label(value))
        if isinstance(value, self.item_cls):
            if not any(value is item for item in self.items):
                self.items.append(value)
            return ("item", next(i for i, item in enumerate(self.items) if item is value))
        if isinstance(value, self.pool_cls):
            if not any(value is pool for pool in self.pools):
                self.pools.append(value)
            return ("pool", next(i for i, pool in enumerate(self.pools) if pool is value))
        if isinstance(value, (tuple, list)):
            entries = list.__iter__(value) if isinstance(value, list) else tuple.__iter__(value)
            return (type(value).__name__, [self.norm(v) for v in entries])
        if isinstance(value, dict):
            return ("dict", [(k, self.norm(v)) for k, v in value.items()])
        if isinstance(value, Traced):
            return ("Traced", repr(value.v))
        if isinstance(value, Wrapper):
            return ("wrapper", value.method)
        if isinstance(value, _simhost.Zone):
            return ("zone", value.kind, value.box)
        if value is None or type(value) in (bool, int, float, str, bytes):
            return (type(value).__name__, repr(value))
        if isinstance(value, (int, float)):
            # The logging subclasses: the base's repr, under their own name.
            return (type(value).__name__, (float if isinstance(value, float) else int).__repr__(value))
        return (type(value).__name__, "?")

    def resolve(self, arg):
        if not isinstance(arg, Ref):
            return arg
        if arg.kind == "lit":
            return arg.value
        if arg.kind == "pool":
            return self.pools[-1 - arg.value % len(self.pools)] if self.pools else -1
        # Counted from the newest, so that small indices name fresh sounds.
        item = self.items[-1 - arg.value % len(self.items)] if self.items else -1
        if arg.kind == "item" or isinstance(item, int):
            return item
        handle = vars(item).get("handle")
        if arg.kind == "handle" or not isinstance(handle, _simhost.HostObject):
            return handle
        return vars(handle).get("player")

    def pool(self, k):
        return self.pools[k % len(self.pools)]

    def step(self, op):
        del _simhost.log[:]
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            try:
                outcome = ("ok", self.norm(self.perform(*op)))
            except (Exception, HostAbort) as error:
                outcome = ("raise", type(error).__name__, message(error))
        return outcome, self.norm(list(_simhost.log)), exception_lines(err.getvalue())

    def perform(self, kind, *args):
        return getattr(self, "op_" + kind)(*args)

    # Operations of the module.
    def op_new_pool(self, args, kwargs):
        return self.pool_cls(*args, **kwargs)

    def op_call(self, k, method, args, kwargs):
        args = [self.resolve(a) for a in args]
        return getattr(self.pool(k), method)(*args, **kwargs)

    def op_item_call(self, ref, method, args):
        item = self.resolve(ref)
        if isinstance(item, int):
            return None
        return getattr(item, method)(*args)

    def op_new_item(self, kwargs):
        return self.item_cls(**kwargs)

    # Changes to the objects and classes.
    def op_poke(self, ref, attr, value):
        target = self.resolve(ref)
        if target is None or isinstance(target, int):
            return None
        setattr(target, attr, value)

    def op_delete(self, ref, attr):
        target = self.resolve(ref)
        if target is None or isinstance(target, int):
            return None
        delattr(target, attr)

    def op_storage(self, ref, how):
        """Instance storage in another shape: the dictionary made visible,
        replaced by a reordered copy, or grown past the shared keys."""
        target = self.resolve(ref)
        if target is None or isinstance(target, int):
            return None
        if how == "view":
            vars(target)
        elif how == "reorder":
            target.__dict__ = dict(reversed(list(vars(target).items())))
        else:
            for number in range(40):
                setattr(target, "extra%d" % number, number)

    def op_items(self, ref, how):
        """A pool's ``items`` replaced by another sequence of its sounds."""
        pool = self.resolve(ref)
        pool.items = ITEMS_SHAPES[how](vars(pool).get("items", ()))

    def op_insert(self, ref, what):
        """An entry that is not a sound put into a pool's ``items``."""
        pool = self.resolve(ref)
        pool.items.append({"none": None, "int": -1, "pool": pool}[what])

    def op_share(self, ref, other):
        """One sound takes the host sound object of another."""
        target, source = self.resolve(ref), self.resolve(other)
        if isinstance(target, int) or isinstance(source, int):
            return None
        target.handle = vars(source).get("handle")

    def op_wrap(self, ref, method):
        target = self.resolve(ref)
        if target is None or isinstance(target, int):
            return None
        setattr(target, method, Wrapper(target, method))

    def op_describe(self, kind, attr):
        """A class attribute that takes over an instance attribute."""
        cls = {"item": self.item_cls, "pool": self.pool_cls,
               "handle": host_sound.sound, "player": host_sound.Player}[kind]
        if kind in ("handle", "player"):
            self.host_classes_changed.append((cls, attr))
        setattr(cls, attr, fallback if attr == "__getattr__" else logged_property(attr))

    def op_wrap_class(self, kind, method):
        cls = self.item_cls if kind == "item" else self.pool_cls
        original = cls.__dict__[method]

        def replacement(self, *args, **kwargs):
            note("class", method, args, tuple(kwargs.items()))
            return original(self, *args, **kwargs)
        setattr(cls, method, replacement)

    def op_reclass(self, ref):
        target = self.resolve(ref)
        if target is None or isinstance(target, (int, _simhost.HostObject)):
            return None
        base = type(target)
        if base not in self.subclasses:
            methods = ITEM_WRAPPABLE[:4] if isinstance(target, self.item_cls) else POOL_WRAPPABLE[:6]
            self.subclasses[base] = logged_subclass(base, methods)
        target.__class__ = self.subclasses[base]

    def op_rebind(self, key, how):
        namespace = vars(self.module)
        original = self.originals[key]
        if how == "restore":
            namespace[key] = original
            vars(builtins).pop(key, None)
            return
        namespace.pop(key, None)
        if how == "builtins":
            setattr(builtins, key, original)
            self.builtins_added.add(key)
        elif how == "proxy":
            if isinstance(original, type) and issubclass(original, self.item_cls):
                namespace[key] = logged_subclass(original, ["__init__"])
            elif isinstance(original, type):
                namespace[key] = logged_factory(key, original)
            else:
                namespace[key] = Proxy(key, original)

    # Changes to the host.
    def op_tick(self, dt):
        _simhost.tick(dt)

    def op_recording(self, on):
        _simhost.recording = on

    def op_fault(self, member, kind):
        if kind is None:
            _simhost.faults.pop(member, None)
        else:
            error = HostAbort if kind == "abort" else RuntimeError
            _simhost.faults[member] = error(member + " failed")

    def op_hook(self, member, action):
        if action is None:
            _simhost.hooks.pop(member, None)
            return
        items = self.pools[0].items
        pool = self.pools[0]

        def hook(*args):
            if action in ("destroy", "listen", "clean"):
                # The host calls back into the first pool, once at a time.
                if self.in_hook:
                    return
                self.in_hook = True
                try:
                    if action == "destroy":
                        pool.destroy_all()
                    elif action == "listen":
                        pool.update_listener_1d(100 if _simhost.clock % 2 < 1 else 0)
                    else:
                        pool.clean_unused()
                finally:
                    self.in_hook = False
            elif action == "tick":
                _simhost.tick(0.6)
            elif action == "pop":
                # The host drops the newest sound of the first pool.
                if items:
                    items.pop()
            elif items and action == "wrap":
                # A method of the first sound replaced, or given back.
                first = items[0]
                if "update" in vars(first):
                    del first.update
                else:
                    first.update = Wrapper(first, "update")
            elif action == "class":
                # The class's placement replaced, or given back.
                cls = self.item_cls
                original = self.saved_classes[cls]["update_listener_position"]
                if cls.__dict__["update_listener_position"] is original:
                    def replaced(self, *args):
                        note("class", "update_listener_position", args, ())
                        return original(self, *args)
                    cls.update_listener_position = replaced
                else:
                    cls.update_listener_position = original
        _simhost.hooks[member] = hook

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
            state.append((type(obj).__name__, [(key, self.norm(value)) for key, value in vars(obj).items()]))
            handle = vars(obj).get("handle")
            for host_obj in (handle, vars(handle).get("player") if isinstance(handle, _simhost.HostObject) else None):
                if isinstance(host_obj, _simhost.HostObject):
                    state.append((_simhost.label(host_obj),
                                  [(k, self.norm(v)) for k, v in vars(host_obj).items()]))
        return state


def replay(module, ops):
    """Run ``ops`` on ``module`` from a fresh host: the observation of every
    step and the final state."""
    _simhost.reset()
    run = Run(module)
    try:
        observations = [run.step(op) for op in ops]
        return observations, run.snapshot()
    finally:
        run.close()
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


# -- the state machine ------------------------------------------------------

ZONES = st.tuples(st.just("add_zone"), st.sampled_from(["reverb", "echo", "eaxreverb"]),
                  st.sampled_from(BOXES), st.sampled_from([False, False, False, True]))

# Changes to the simulated host: op tuples for ``Run.perform``.
HOST_OPS = st.one_of(
    st.tuples(st.just("tick"), st.sampled_from([0.5, 1.0, 2.5, 0.25])),
    st.tuples(st.just("fault"), st.sampled_from(FAULT_MEMBERS),
              st.sampled_from([None, None, "error", "abort"])),
    # Hooks that take sounds out of the first pool's list ("pop", "clean")
    # sit only on members that the walks by position reach, never on those
    # that a housekeeping pass calls (``playing``, ``close``).
    st.tuples(st.just("hook"), st.sampled_from(["stop", "play", "play_looped"]),
              st.sampled_from([None, "tick", "pop", "wrap", "class", "destroy", "listen", "clean"])),
    st.tuples(st.just("hook"), st.sampled_from(["playing", "load", "position_sound_custom_3d", "close"]),
              st.sampled_from([None, "tick", "class", "destroy", "listen"])),
    st.tuples(st.just("host_set"), st.sampled_from(["unloadable", "no_source"]),
              st.sampled_from(["bad.ogg", "a.ogg", b"a.ogg", "whiz.ogg"]), st.booleans()),
    st.tuples(st.just("length"), st.sampled_from(["a.ogg", "whiz.ogg", b"a.ogg"]),
              st.sampled_from([0.5, 3.0, 1.0])),
    st.tuples(st.just("override"), st.sampled_from([None, None, True, False, 0, 1, "yes"])),
    st.tuples(st.just("aim"), st.sampled_from([0, 2, 0.5, -1, 1.5, None, Traced(1)])),
    st.tuples(st.just("me"), coord, coord, coord),
    st.tuples(st.just("recording"), st.sampled_from([True, True, False])),
    ZONES,
    st.tuples(st.just("remove_zone"), index),
)

# Changes to the objects, the classes and the module's names.
SHAPE_OPS = st.one_of(
    st.tuples(st.just("wrap"), refs("pool"), st.sampled_from(POOL_WRAPPABLE)),
    st.tuples(st.just("wrap"), refs("item"), st.sampled_from(ITEM_WRAPPABLE)),
    st.tuples(st.just("wrap_class"), st.just("pool"), st.sampled_from(POOL_WRAPPABLE)),
    st.tuples(st.just("wrap_class"), st.just("item"), st.sampled_from(ITEM_WRAPPABLE)),
    st.tuples(st.just("reclass"), refs("item", "pool")),
    st.tuples(st.just("items"), refs("pool"), st.sampled_from(sorted(ITEMS_SHAPES))),
    st.tuples(st.just("insert"), refs("pool"), st.sampled_from(["none", "int", "pool"])),
    st.tuples(st.just("share"), refs("item"), refs("item")),
    st.one_of(*[st.tuples(st.just("describe"), st.just(kind), st.sampled_from(attrs))
                for kind, attrs in DESCRIBED.items()]),
    st.tuples(st.just("storage"), refs("item", "pool", "handle", "player"),
              st.sampled_from(["view", "reorder", "grow"])),
    st.one_of(*[st.tuples(st.just("delete"), refs(kind), st.sampled_from(attrs))
                for kind, attrs in DELETABLE.items()]),
    st.tuples(st.just("rebind"), st.sampled_from(MODULE_NAMES),
              st.sampled_from(["restore", "delete", "proxy", "builtins"])),
    st.tuples(st.just("rebind"), st.sampled_from(MODULE_NAMES), st.just("restore")),
)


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

    @initialize(max_distance=st.sampled_from([50, 10, 50.0, 2000, 0, -5]), zones=st.lists(ZONES, max_size=2),
                data=st.data(), plays=st.lists(st.sampled_from(sorted(PLAYS)), min_size=1, max_size=4))
    def first_pool(self, max_distance, zones, data, plays):
        # Every sequence starts with a pool that holds a few sounds.
        for zone in zones:
            self.do(*zone)
        self.do("new_pool", (max_distance,), {})
        for method in plays:
            args, kwargs = data.draw(PLAYS[method], label="arguments")
            self.do("call", 0, method, args, kwargs)

    @precondition(lambda self: len(self.run.pools) < 3)
    @rule(args=st.lists(st.sampled_from([50, 0, 2000, 10, -1.5, 3]), max_size=4))
    def new_pool(self, args):
        self.do("new_pool", tuple(args), {})

    @rule(pool=pool_index, data=st.data(), method=st.sampled_from(sorted(PLAYS)))
    def play(self, pool, data, method):
        args, kwargs = data.draw(PLAYS[method], label="arguments")
        self.do("call", pool, method, args, kwargs)

    # Plays, listener moves and sound controls are drawn more often.
    play_again = play
    play_more = play

    @rule(pool=pool_index, form=st.integers(1, 3), x=coord, y=coord, z=coord, rot=rotation)
    def listener(self, pool, form, x, y, z, rot):
        args = (x,) if form == 1 else (x, y) if form == 2 else (x, y, z, rot)
        self.do("call", pool, "update_listener_%dd" % form, args, {})

    @rule(pool=pool_index, form=st.integers(1, 3), x=st.sampled_from([0, 100, -60, 50, 50.0, 51, 0.5]))
    def roam(self, pool, form, x):
        # The listener steps far away and back: looping sounds unload and reload.
        args = (x,) if form == 1 else (x, x) if form == 2 else (x, 0, x, 0)
        self.do("call", pool, "update_listener_%dd" % form, args, {})

    @rule(pool=pool_index, s=sound_ref, data=st.data(), method=st.sampled_from(sorted(SOUND_OPS)))
    def sound_op(self, pool, s, data, method):
        args = tuple(data.draw(strategy) for strategy in SOUND_OPS[method])
        self.do("call", pool, method, (s,) + args, {})

    @rule(pool=pool_index, s=sound_ref, method=st.sampled_from(CONTROLS))
    def control(self, pool, s, method):
        self.do("call", pool, method, (s,), {})

    control_again = control

    @rule(pool=pool_index, method=st.sampled_from(POOL_OPS))
    def pool_op(self, pool, method):
        self.do("call", pool, method, (), {})

    @rule(item=refs("item"), data=st.data(), method=st.sampled_from(sorted(ITEM_CALLS)))
    def item_call(self, item, data, method):
        args = tuple(data.draw(strategy) for strategy in ITEM_CALLS[method])
        self.do("item_call", item, method, args)

    @rule(data=st.data(), keys=st.lists(st.sampled_from(sorted(ITEM_KEYWORDS)), unique=True, max_size=5))
    def new_item(self, data, keys):
        self.do("new_item", {key: data.draw(ITEM_KEYWORDS[key]) for key in keys})

    @rule(pool=refs("pool"), data=st.data(), attr=st.sampled_from(sorted(POOL_POKES)))
    def poke_pool(self, pool, data, attr):
        self.do("poke", pool, attr, data.draw(POOL_POKES[attr]))

    @rule(item=refs("item"), data=st.data(), attr=st.sampled_from(sorted(ITEM_POKES)))
    def poke_item(self, item, data, attr):
        self.do("poke", item, attr, data.draw(ITEM_POKES[attr]))

    @rule(op=SHAPE_OPS)
    def shape(self, op):
        self.do(*op)

    @rule(op=HOST_OPS)
    def host(self, op):
        self.do(*op)

    host_again = host

    def teardown(self):
        try:
            compiled = (self.observed, self.run.snapshot())
        finally:
            self.run.close()
        twin = replay(load("sound_pool_twin"), self.ops)
        difference = first_difference(self.ops, compiled, twin)
        assert difference is None, difference


if LONG:
    EXAMPLES, STEPS = int(os.environ.get("SOUND_POOL_EXAMPLES", "5000")), 60
elif os.environ.get("SOUND_POOL_SANITIZED") == "1":
    # Under the sanitizers every step costs several times more.
    EXAMPLES, STEPS = 100, 40
else:
    EXAMPLES, STEPS = 300, 40

Differential.TestCase.settings = settings(
    max_examples=EXAMPLES,
    stateful_step_count=STEPS,
    derandomize=not LONG,
    database=None,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much],
)

TestDifferential = Differential.TestCase


# -- the comparison itself ----------------------------------------------------

def test_replay_observes_the_reload_of_a_returning_sound():
    """A looping sound that starts out of range is reloaded when the
    listener comes to it: both runs see the same load, the same printed
    error (a 1-D item has no ``alhrtf``) and the same restart."""
    ops = [("new_pool", (50,), {}),
           ("call", 0, "play_1d", ("a.ogg", 0, 100, True), {}),
           ("call", 0, "update_listener_1d", (Traced(90),), {})]
    compiled = replay(load("sound_pool"), ops)
    twin = replay(load("sound_pool_twin"), ops)
    assert first_difference(ops, compiled, twin) is None
    outcome, log, printed = compiled[0][2]
    assert outcome == ("ok", ("NoneType", "None"))
    assert printed == ["AttributeError: 'SoundPoolItem' object has no attribute 'alhrtf'"]
    entries = [entry[1] for entry in log[1]]
    load_call = [("str", "'call'"), ("str", "'sound1'"), ("str", "'load'"),
                 ("tuple", [("str", "'a.ogg'"), ("bool", "False"), ("bool", "False")])]
    assert load_call in entries
    assert [("str", "'call'"), ("str", "'sound1'"), ("str", "'play_looped'"), ("tuple", [])] in entries
    assert [("str", "'traced'"), ("str", "'ge'"), ("Traced", "90"), ("int", "100")] in entries


def variant_of_twin(old, new):
    """The twin with one piece of its text changed, as a separate module."""
    import types
    twin = load("sound_pool_twin")
    with open(twin.__file__) as source:
        text = source.read()
    assert text.count(old) == 1
    module = types.ModuleType("sound_pool_variant")
    module.__file__ = twin.__file__
    exec(compile(text.replace(old, new), twin.__file__, "exec"), vars(module))
    return module


@pytest.mark.parametrize("old, new, ops", [
    # An integer for a float shows in the final state.
    ("behind_pitch_decrease=0.0,", "behind_pitch_decrease=0,",
     [("new_pool", (), {}), ("call", 0, "play_1d", ("a.ogg", 0, 5, False), {})]),
    # ``a + b`` for ``a += b`` shows through a traced height.
    ("listener_z += g.aim\n        if len", "listener_z = listener_z + g.aim\n        if len",
     [("new_pool", (), {}), ("call", 0, "update_listener_3d", (3, 0, Traced(0), 0), {})]),
    # A traceback printed for another error shows on stderr.
    ("self.handle.player.alhrtf = self.alhrtf", "self.handle.player.alhrtf = self.alhrtf_flag",
     [("new_pool", (), {}), ("call", 0, "play_1d", ("a.ogg", 0, 100, True), {}),
      ("call", 0, "update_listener_1d", (90,), {})]),
], ids=["int for float", "add for in-place add", "printed error"])
def test_replay_tells_a_changed_twin_apart(old, new, ops):
    twin = replay(load("sound_pool_twin"), ops)
    variant = replay(variant_of_twin(old, new), ops)
    assert first_difference(ops, variant, twin) is not None
