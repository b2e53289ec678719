"""Allocation failures: every operation, with each of its allocations made to
fail in turn, either completes or raises MemoryError. A SystemError (a result
returned with an exception set, or none returned without one) or a crash is
a fault. Runs in a child interpreter, which the failures cannot disturb."""
import pytest

from helpers import run_child

pytest.importorskip("_testcapi")

FRESH = r'''
import gc, importlib, sys
import _simhost, _testcapi

m = importlib.import_module(sys.argv[1])
with_zones = sys.argv[2] == "zones"

def fresh():
    _simhost.reset()
    pool = m.SoundPool()
    s3 = pool.play_3d("a.ogg", 0, 0, 0, 5, 0, 0, 0, True)
    s1 = pool.play_1d("b.ogg", 0, 3, True)
    s2 = pool.play_2d("c.ogg", 0, 0, 3, 4, False)
    pool.play_stationary("d.ogg", False)
    pool.play_3d("e.ogg", 0, 0, 0, 100, 0, 0, 0, True)
    pool.max_distance = 50
    if with_zones:
        for kind in ("reverb", "echo", "eaxreverb"):
            _simhost.add_zone(kind, (-100, 100, -100, 100, -10, 10))
    return pool, s3, s1, s2
'''

SWEEP = FRESH + r'''
OPERATIONS = {
    "play_3d": lambda p, s3, s1, s2: p.play_3d("x.ogg", 0, 0, 0, 5, 0, 0, 0, True),
    "play_extended_3d": lambda p, s3, s1, s2: p.play_extended_3d(
        "x.ogg", 0, 0, 0, 5, 0, 0, 0, 1, 1, 1, 1, 1, 1, True, 0, 0, 0, 100, False, True),
    "play_extended_1d": lambda p, s3, s1, s2: p.play_extended_1d("x.ogg", 0, 3, 1, 1, True, 0, 0, 0, 100),
    "play_extended_2d": lambda p, s3, s1, s2: p.play_extended_2d(
        "x.ogg", 0, 0, 3, 4, 1, 1, 1, 1, True, 0, 0, 0, 100),
    "play_stationary_extended": lambda p, s3, s1, s2: p.play_stationary_extended("x.ogg", True, 0, 0, 0, 100),
    "listener, reload and unload": lambda p, s3, s1, s2: (p.update_listener_3d(60, 1, 0, 0),
                                                          p.update_listener_2d(2, 3)),
    "source updates": lambda p, s3, s1, s2: (p.update_sound_range_3d(s3, 1, 1, 1, 1, 1, 1, 90),
                                             p.update_sound_1d(s1, 2), p.update_sound_2d(s2, 2, 2),
                                             p.update_sound_start_values(s3, 1, -1, 90)),
    "keywords": lambda p, s3, s1, s2: p.update_sound_3d(s=s3, x=1, y=2, z=3),
    "pause and resume": lambda p, s3, s1, s2: (p.pause_all(), p.resume_all(), p.pause_sound(s3),
                                               p.resume_sound(s3)),
    "queries": lambda p, s3, s1, s2: (p.sound_is_active(s3), p.sound_is_playing(s3)),
    "destroy and housekeeping": lambda p, s3, s1, s2: (p.destroy_sound(s1), _simhost.tick(10), p.clean_unused(),
                                                       p.destroy_all()),
    "item methods": lambda p, s3, s1, s2: (s3.update(1, 2, 3, 0, 50), s3.get_total_distance(1, 2, 3), s3.reset()),
    "constructors": lambda p, s3, s1, s2: (m.SoundPoolItem(x=1, filename="q", looping=True), m.SoundPool()),
}

faults = []
failures_met = 0
for name, operation in OPERATIONS.items():
    for n in range(5000):
        objects = fresh()
        gc.collect()
        gc.disable()
        raised = None
        _testcapi.set_nomemory(n, n + 1)
        try:
            operation(*objects)
        except BaseException as exc:
            _testcapi.remove_mem_hooks()
            raised = exc
        _testcapi.remove_mem_hooks()
        gc.enable()
        if raised is None:
            break  # the failing allocation came after the operation
        failures_met += 1
        if not isinstance(raised, MemoryError):
            faults.append("%s, allocation %d: %s: %s" % (name, n, type(raised).__name__, raised))
    else:
        faults.append("%s: still failing after 5000 allocations" % name)
if failures_met < len(OPERATIONS):
    faults.append("only %d allocations were made to fail" % failures_met)
print("swept %d operations" % len(OPERATIONS))
for fault in faults:
    print(fault)
'''


@pytest.mark.parametrize("world", ["plain", "zones"])
def test_each_allocation_failing_in_turn(mod, world):
    done = run_child(SWEEP, mod.__name__, world)
    assert (done.returncode, done.stdout.splitlines()) == (0, ["swept 13 operations"]), done.stderr[-3000:]


# Operations that raise anyway. With an allocation failing, also while the
# error is on its way out (the method's traceback entry), what comes out is the
# operation's own error or a MemoryError, never a crash. Against the compiled
# module only: short of memory, CPython 3.12.1 itself can lose the error a
# Python frame raised, and reports that as SystemError. The host error case
# meets that inside the host's own frame, so it allows SystemError too.
FAILING_SWEEP = FRESH + r'''
FAILING = {
    "argument count": (lambda p, s3, s1, s2: p.play_3d("x.ogg"), (TypeError,)),
    "arithmetic": (lambda p, s3, s1, s2: m.SoundPoolItem(x="east").get_total_distance(0, 0, 0),
                   (TypeError,)),
    "host error": (lambda p, s3, s1, s2: (_simhost.faults.__setitem__("stop", OSError("busy")),
                                          p.pause_sound(s3)), (OSError, SystemError)),
}

faults = []
# The loop body runs the operation from this frame, as the sweep above does:
# from a helper function's frame, CPython 3.12.1 itself loses errors at some
# allocations (SystemError "error return without exception set").
for name, (operation, allowed) in FAILING.items():
    failures_met = 0
    unchanged = 0  # results in a row without a failure met: past the operation
    for n in range(3000):
        objects = fresh()
        gc.collect()
        gc.disable()
        raised = None
        try:
            _testcapi.set_nomemory(n, n + 1)
            try:
                operation(*objects)
            except BaseException as exc:
                _testcapi.remove_mem_hooks()
                raised = exc
        except MemoryError:
            break  # the failure landed in the handler, after the operation
        finally:
            _testcapi.remove_mem_hooks()
            gc.enable()
        if type(raised) is MemoryError:
            failures_met += 1
            unchanged = 0
        elif type(raised) in allowed:
            unchanged += 1
            if unchanged == 100:
                break
        else:
            faults.append("%s, allocation %d: %r" % (name, n, raised))
    else:
        faults.append("%s: still failing after 3000 allocations" % name)
    if failures_met == 0:
        faults.append("%s: no allocation was made to fail" % name)
print("swept %d failing operations" % len(FAILING))
for fault in faults:
    print(fault)
'''


def test_errors_on_their_way_out_survive_allocation_failures(compiled):
    done = run_child(FAILING_SWEEP, compiled.__name__, "plain")
    assert (done.returncode, done.stdout.splitlines()) == (0, ["swept 3 failing operations"]), \
        done.stderr[-3000:]
