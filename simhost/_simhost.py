"""Shared state of the simulated host: the log, faults, hooks, clock and world.

The stand-in modules ``sound``, ``sound_positioning``, ``globals`` and ``oal``
keep everything here, so that one ``reset()`` gives every test a fresh world.
Nothing in this package reads the wall clock or draws random numbers: the
same sequence of calls always gives the same log.

``recording``, ``clock`` and ``playing_override`` are properties of this
module (see ``_Module`` at the end). While ``recording`` is False, host
objects have no ``__setattr__`` of their own, so attribute writes and reads on
them cost what they cost on any plain object.
"""
import contextlib
import sys
import types

log = []
faults = {}
hooks = {}
unloadable = set()
no_source = set()
lengths = {}


class _State:
    """What the module's properties ``recording``, ``clock`` and
    ``playing_override`` stand for. The host modules read it on every call:
    a slot of this object is cheaper to reach than an attribute of a module
    whose type is not the plain module type."""

    __slots__ = ("recording", "clock", "playing_override")

    def __init__(self):
        self.recording = True
        self.clock = 0.0
        self.playing_override = None


_state = _State()
# Called with (obj, name, value) for each write from outside; see watching_writes().
_write_watcher = None

_zones = []
_counters = {}

_set = object.__setattr__


class HostObject:
    """Base of every host object: it carries a label (its class's
    ``_simhost_prefix`` and a count per prefix from 1), and while recording
    writes made on it from outside the host are logged as
    ``("set", label, attr, value)``.

    The class has a ``__setattr__`` of its own (``_outside_write_setattr``)
    only while recording is on or ``watching_writes`` is active; otherwise
    writes and reads on host objects are plain ones."""

    # The count lives in a slot so that vars(obj) shows only real attributes;
    # the label's text is only made when it is asked for.
    __slots__ = ("_simhost_number", "__dict__", "__weakref__")
    _simhost_prefix = "?"

    def __repr__(self):
        number = getattr(self, "_simhost_number", None)
        return "<%s %s>" % (type(self).__name__, "?" if number is None else label(self))


# The namespaces of the host's own modules (by id, each kept alive here).
# The host writes attributes of its objects with plain assignments; a write
# made by code of these modules is the host's own and is not logged.
_host_namespaces = {}


def own_module(namespace):
    """Count the code of the module whose globals are ``namespace`` as the
    host's own: its attribute writes on host objects are not logged."""
    _host_namespaces[id(namespace)] = namespace


def _outside_write_setattr(self, name, value):
    caller = sys._getframe(1)
    # The helpers that call hooks and watchers count as outside: a hook that
    # is a built-in (no frame of its own) writes from their frame.
    if id(caller.f_globals) not in _host_namespaces or caller.f_code in _calling_out:
        if _state.recording:
            log.append(("set", label(self), name, label(value)))
        watcher = _write_watcher
        if watcher is not None:
            watcher(self, name, value)
    _set(self, name, value)


_outside_write_setattr.__name__ = _outside_write_setattr.__qualname__ = "__setattr__"


def _sync_setattr():
    """Give HostObject its logging ``__setattr__`` exactly while something
    wants to see writes (recording, or a watcher), and none otherwise. The
    class is changed only when the state changes."""
    wanted = bool(_state.recording) or _write_watcher is not None
    present = "__setattr__" in HostObject.__dict__
    if wanted and not present:
        HostObject.__setattr__ = _outside_write_setattr
    elif present and not wanted:
        del HostObject.__setattr__


@contextlib.contextmanager
def watching_writes(callback):
    """Within the block, call ``callback(obj, name, value)`` for every
    attribute write on a host object from outside the host (those that
    recording logs as ``"set"``), before the write, recording or not."""
    global _write_watcher
    saved = _write_watcher
    _write_watcher = callback
    _sync_setattr()
    try:
        yield
    finally:
        _write_watcher = saved
        _sync_setattr()


def label(obj):
    """The label of a host object, or ``obj`` itself for anything else."""
    if isinstance(obj, HostObject):
        return obj._simhost_prefix + str(obj._simhost_number)
    return obj


def calls(member=None):
    """The ``"call"`` entries of the log, optionally of one member only."""
    return [entry for entry in log
            if entry[0] == "call" and (member is None or entry[2] == member)]


def enter(member, owner, args):
    """Record a call of ``member`` on ``owner`` (a host object, or the label
    of a host module), then raise its fault or run its hook, if any.

    Every host member starts with this, before doing its own work. Members
    skip the call when there is nothing for it to do, that is when
    recording is off and ``faults`` and ``hooks`` are empty."""
    if _state.recording:
        log.append(("call", label(owner), member, tuple(map(label, args))))
    if faults:
        fault = faults.get(member)
        if fault is not None:
            raise fault
    if hooks:
        hook = hooks.get(member)
        if hook is not None:
            if isinstance(owner, HostObject):
                hook(owner, *args)
            else:
                hook(*args)


def begin_new(member):
    """Start a constructor: its fault or hook (called with no arguments) acts
    before anything is made, so a failing constructor leaves no trace in the
    log and uses up no label. The ``"new"`` entry is the constructor's record.
    Constructors skip the call while ``faults`` and ``hooks`` are empty."""
    if faults:
        fault = faults.get(member)
        if fault is not None:
            raise fault
    if hooks:
        hook = hooks.get(member)
        if hook is not None:
            hook()


_calling_out = frozenset(f.__code__ for f in (enter, begin_new, _outside_write_setattr))


def made(obj):
    """Give a new host object its label (its class's ``_simhost_prefix`` plus
    a per-prefix count from 1) and log ``("new", label)``."""
    prefix = obj._simhost_prefix
    number = _counters[prefix] = _counters.get(prefix, 0) + 1
    obj._simhost_number = number
    if _state.recording:
        log.append(("new", prefix + str(number)))
    return obj


def tick(dt):
    """Advance the virtual clock by ``dt`` seconds."""
    _state.clock += dt


# Plausible values of every zone kind, copied into each new zone record. They
# are pairwise distinct within a kind so that a value copied to the wrong
# property shows even when a test keeps the defaults.
ZONE_DEFAULTS = {
    "reverb": {
        "density": 1.0, "diffusion": 0.9, "gain": 0.32, "gainhf": 0.89,
        "decay_time": 1.49, "hfratio": 0.83, "reflections_gain": 0.05,
        "reflections_delay": 0.007, "late_reverb_gain": 1.26,
        "late_reverb_delay": 0.011, "air_absorption_gainhf": 0.994,
        "room_rolloff_factor": 0.0,
    },
    "echo": {
        "delay": 0.1, "LRdelay": 0.12, "damping": 0.5, "feedback": 0.45,
        "spread": -1.0,
    },
    "eaxreverb": {
        "density": 1.0, "diffusion": 0.9, "gain": 0.32, "gainhf": 0.89,
        "gainlf": 0.95, "decay_time": 1.49, "decay_hfratio": 0.83,
        "decay_lfratio": 1.1, "reflections_gain": 0.05,
        "reflections_delay": 0.007, "reflections_pan": (0.0, 0.0, 0.0),
        "late_reverb_gain": 1.26, "late_reverb_delay": 0.011,
        "late_reverb_pan": (0.0, 0.0, 0.5), "echo_time": 0.25,
        "echo_depth": 0.1, "modulation_time": 0.2, "modulation_depth": 0.02,
        "air_absorption_gainhf": 0.994, "hfreference": 5000.0,
        "lfreference": 250.0, "room_rolloff_factor": 0.0,
    },
}


class Zone:
    """A zone record: ``kind``, ``box`` and the kind's ``_``-prefixed values."""

    def __init__(self, kind, box, values):
        self.kind = kind
        self.box = box
        for name, value in values.items():
            setattr(self, "_" + name, value)

    def holds(self, x, y, z):
        x1, x2, y1, y2, z1, z2 = self.box
        return x1 <= x <= x2 and y1 <= y <= y2 and z1 <= z <= z2

    def __repr__(self):
        return "Zone(%r, %r)" % (self.kind, self.box)


def add_zone(kind, box, **values):
    """Put a zone of ``kind`` with the inclusive ``box`` (x1, x2, y1, y2, z1,
    z2) into the world; ``values`` (names without the underscore) override
    the defaults. Unknown names raise TypeError so that typos do not pass."""
    defaults = ZONE_DEFAULTS[kind]
    unknown = sorted(set(values) - set(defaults))
    if unknown:
        raise TypeError("%s zone has no value %s" % (kind, ", ".join(unknown)))
    box = tuple(box)
    if len(box) != 6:
        raise ValueError("box must be (x1, x2, y1, y2, z1, z2)")
    record = Zone(kind, box, {**defaults, **values})
    _zones.append(record)
    return record


def remove_zone(record):
    """Take ``record`` out of the world (by identity)."""
    for index, zone in enumerate(_zones):
        if zone is record:
            del _zones[index]
            return
    raise ValueError("zone is not in the world")


def zone_at(kind, x, y, z):
    """The first zone of ``kind`` whose box holds the point, else None."""
    for zone in _zones:
        if zone.kind == kind and zone.holds(x, y, z):
            return zone
    return None


def reset():
    """Back to a fresh world. Containers are cleared in place and the
    ``globals`` module is restored attribute by attribute, so references
    that tests or the module under test hold stay valid."""
    _set_recording(True)
    _state.clock = 0.0
    _state.playing_override = None
    for container in (log, faults, hooks, unloadable, no_source, lengths,
                      _zones, _counters):
        container.clear()
    import globals as g
    me = g._home
    me.x = me.y = me.z = 0
    g.me = me
    g.aim = 0


def _set_recording(value):
    _state.recording = value
    _sync_setattr()


class _Module(types.ModuleType):
    """The type of this module. ``recording`` is a property so that a plain
    ``_simhost.recording = False`` also takes the logging ``__setattr__`` off
    the host objects; ``clock`` and ``playing_override`` live in ``_state``
    for the host modules' sake."""

    @property
    def recording(self):
        """While false nothing is appended to ``log``."""
        return _state.recording

    @recording.setter
    def recording(self, value):
        _set_recording(value)

    @property
    def clock(self):
        """Virtual time in seconds; ``tick(dt)`` advances it."""
        return _state.clock

    @clock.setter
    def clock(self, value):
        _state.clock = value

    @property
    def playing_override(self):
        """When not None, every ``playing()`` returns this very object."""
        return _state.playing_override

    @playing_override.setter
    def playing_override(self, value):
        _state.playing_override = value


own_module(globals())
_sync_setattr()
sys.modules[__name__].__class__ = _Module
