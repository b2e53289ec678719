"""Memory and reference hygiene of the compiled module.

Every operation of both classes runs a few thousand times, on its success
paths and on its error paths (argument errors, stale handles, host faults,
guarded loads that give -1, ``destroy_sound`` swallowing, the refresh's
printed traceback). Afterwards the interpreter holds as much memory as
before, up to a small slack for its own caches (counted in its memory
blocks, or, with its allocator switched to malloc as under the sanitizers,
in the bytes tracemalloc traces), and every object handed in (file names,
coordinates that are not cached small ints, host objects, items, pools) has
the reference count it had. Reference cycles through items, pools and host
objects are freed by the cycle collector.
"""
import contextlib
import gc
import io
import sys
import tracemalloc
import weakref

import pytest

import _simhost
import globals as g

ROUNDS = 3
# Memory the interpreter may keep for its own caches between two rounds; a
# leak of one object per run would leave hundreds of blocks.
SLACK_BLOCKS = 40
SLACK_BYTES = 40 * 64

# Objects made at run time, so that none of them is interned, cached or immortal.
NAME = "".join(["leak", "-", "name.ogg"])
WHIZ = "".join(["leak", "-", "whiz.ogg"])
BAD = "".join(["leak", "-", "bad.ogg"])
HOLLOW = "".join(["leak", "-", "hollow.ogg"])
DATA = bytes(bytearray(b"leak sound data"))
X = float("12345.5")
N = int("1000007")
NEG = -float("2.25")
FAR = float("99999.5")


class Spelled(str):
    """A keyword name of a str subclass: matched through its own __eq__."""
    __hash__ = str.__hash__

    def __eq__(self, other):
        return str.__eq__(self, other)


SPELLED_X = Spelled("x")
SPELLED_LISTENER_Z = Spelled("listener_z")


class Refused(Exception):
    """A host fault, raised as a new instance each time (the class is installed)."""


def settle():
    gc.collect()
    gc.collect()


@contextlib.contextmanager
def allocation_meter():
    """(what is allocated now, the slack allowed): the interpreter's count of
    memory blocks, or, when it keeps none (its allocator switched to malloc,
    as under the sanitizers), the bytes that tracemalloc traces."""
    if sys.getallocatedblocks() > 0:
        yield sys.getallocatedblocks, SLACK_BLOCKS
        return
    tracemalloc.start()
    try:
        yield (lambda: tracemalloc.get_traced_memory()[0]), SLACK_BYTES
    finally:
        tracemalloc.stop()


def left_over(step, times, warm, allocated, slack):
    """Memory still allocated after ``times`` runs of ``step``: the least
    over a few rounds, after ``warm`` runs that fill the interpreter's caches."""
    for _ in range(warm):
        step()
    growth = []
    for _ in range(ROUNDS):
        settle()
        before = allocated()
        for _ in range(times):
            step()
        settle()
        growth.append(allocated() - before)
        if growth[-1] <= slack:
            break
    return min(growth)


def counts(objects):
    settle()
    return [sys.getrefcount(obj) for obj in objects]


def check(step, watched, times, warm=30):
    """``step`` leaves neither memory nor references to ``watched`` behind."""
    step()
    before = counts(watched)
    with allocation_meter() as (allocated, slack):
        grown = left_over(step, times, warm, allocated, slack)
    after = counts(watched)
    assert grown <= slack, "%d left after %d runs" % (grown, times)
    assert after == before


def failing(call, *kinds):
    """Runs ``call``, which must raise one of ``kinds``."""
    try:
        call()
    except kinds:
        return
    raise AssertionError("no exception")


@contextlib.contextmanager
def faulty(member, fault=Refused):
    _simhost.faults[member] = fault
    try:
        yield
    finally:
        del _simhost.faults[member]


@pytest.fixture
def quiet(host):
    """The host with its log off, as in a long game."""
    host.recording = False
    return host


def zones(host, where=(-10 ** 7, 10 ** 7)):
    low, high = where
    return [host.add_zone(kind, (low, high, low, high, low, high)) for kind in ("reverb", "echo", "eaxreverb")]


# -- the item -----------------------------------------------------------------

def test_item_operations(compiled, quiet):
    m = compiled
    keep = m.SoundPoolItem(filename=NAME, x=X, y=N, z=NEG, is_3d=True, left_range=X)
    keep.handle.load(NAME, False, False)
    flat = m.SoundPoolItem(filename=NAME, x=N, right_range=X)
    flat.handle.load(NAME, False, False)
    broken = m.SoundPoolItem(x="text", is_3d=True)
    broken.handle.load(NAME, False, False)
    handle, player = keep.handle, keep.handle.player

    def step():
        s = m.SoundPoolItem(filename=NAME, x=X, y=N, z=NEG, rotation=N, looping=True, colour=X, handle=X)
        s.reset()
        s.reset()
        keep.get_total_distance(FAR, N, NEG)
        keep.get_total_distance(X, X, X)
        flat.get_total_distance(FAR, N, X)
        keep.update_listener_position(FAR, N, NEG, X)
        flat.update_listener_position(NEG, N, X, N)
        keep.update(FAR, N, NEG, X, 2000.0)
        flat.update(X, N, NEG, N, N)
        failing(lambda: broken.get_total_distance(X, N, X), TypeError)
        failing(lambda: broken.update(X, N, X, N, X), TypeError)
        failing(lambda: m.SoundPoolItem(NAME), TypeError)
        failing(lambda: keep.update(X, N), TypeError)
        failing(lambda: keep.update(X, N, X, N, X, listener_x=X), TypeError)
        failing(lambda: keep.get_total_distance(X, N, colour=X), TypeError)
        failing(lambda: keep.reset(X), TypeError)
        m.SoundPoolItem(**{SPELLED_X: X, "filename": NAME})
        host_sound = vars(m).pop("sound")
        try:
            failing(lambda: m.SoundPoolItem(filename=NAME), NameError)
        finally:
            vars(m)["sound"] = host_sound
        keep.get_total_distance(X, N, **{SPELLED_LISTENER_Z: X})
        failing(lambda: m.SoundPoolItem(**{"filename": NAME, "x": X}).update(**{"rotation": X}), TypeError)
        with faulty("sound"):
            failing(lambda: m.SoundPoolItem(filename=NAME, x=X), Refused)
        with faulty("position_sound_custom_3d"):
            failing(lambda: keep.update(FAR, N, NEG, X, N), Refused)

    check(step, [NAME, X, N, NEG, FAR, keep, flat, handle, player, SPELLED_X, SPELLED_LISTENER_Z], 1500)


def test_refresh_unloads_reloads_and_prints(compiled, quiet):
    m = compiled
    pool = m.SoundPool(N)
    loop3 = pool.play_3d(WHIZ, X, 0, 0, X, 0, 0, 0, True, False, True)
    loop2 = pool.play_2d(NAME, X, 0, X, 0, True)   # no alhrtf: its reloads print
    special = m.SoundPool(2000.0)
    rolled = special.play_1d(NAME, X, X, False)
    printed = io.StringIO()

    def step():
        with contextlib.redirect_stderr(printed):
            pool.update_listener_3d(X + N + N, 0, 0, N)      # beyond: both closed
            pool.update_listener_3d(X, 0, 0, N)              # back: both reloaded
            pool.update_listener_1d(X + N + N)
            # A load that raises from C, so that the printed traceback has no
            # source lines (formatting them fills caches of the interpreter's own).
            loop3.handle.load = loop2.handle.load = divmod
            pool.update_listener_2d(X, 0)                    # both reloads fail and print
            del loop3.handle.load, loop2.handle.load
            loop3.update(X, 0, 0, N, N)
            special.update_listener_1d(NEG)
            rolled.update(FAR, 0, 0, 0, 2000)
        printed.seek(0)
        printed.truncate()

    # Printing is slow; its caches (line cache, buffers) take a while to settle.
    check(step, [pool, special, loop3, loop2, rolled, NAME, WHIZ, X, N, FAR, NEG], 250, warm=100)


# -- playing -------------------------------------------------------------------

def test_plays_of_every_kind(compiled, quiet):
    m = compiled
    records = zones(quiet)
    quiet.unloadable.add(BAD)
    quiet.no_source.add(HOLLOW)
    pool = m.SoundPool(N)
    near = m.SoundPool(X)
    me = g.me

    def step():
        pool.play_stationary(NAME, True, X)
        pool.play_stationary_extended(DATA, 1, X, X, NEG, N, True, X)
        pool.play_stationary(BAD)
        pool.play_stationary(HOLLOW)
        pool.play_1d(NAME, X, N, True, X)
        pool.play_extended_1d(DATA, NEG, X, X, N, False, X, NEG, NEG, N, X)
        pool.play_extended_1d(BAD, X, X, 0, 0, False, 0, 0, 0, N)
        pool.play_2d(NAME, X, N, NEG, X, False)
        pool.play_extended_2d(HOLLOW, X, N, NEG, X, 1, 2, 3, 4, True, X, 0, 0, N)
        pool.play_3d(NAME, X, N, NEG, X, N, NEG, N, True, X, True)
        pool.play_extended_3d(WHIZ, X, N, NEG, FAR, N, NEG, N, X, X, X, X, X, X, False, X, X, NEG, N, X, X)
        near.play_extended_1d(NAME, X, -N, 0, 0, False, 0, 0, 0, N)         # -2
        near.play_extended_2d(NAME, X, 0, N, 0, 0, 0, 0, 0, True, X, 0, 0, N)  # kept unloaded
        near.play_3d(NAME, X, 0, 0, N, 0, 0, X, False)                     # -2
        near.play_3d(WHIZ, X, 0, 0, N, 0, 0, X, True, X, X)                 # kept unloaded
        with faulty("load"):
            pool.play_stationary(NAME)
            pool.play_1d(NAME, X, N, True)
            pool.play_2d(NAME, X, N, NEG, X, True)
            failing(lambda: pool.play_3d(NAME, X, N, NEG, X, N, NEG), Refused)
        with faulty("play"):
            failing(lambda: pool.play_stationary(NAME), Refused)
        with faulty("EFXslot"):
            failing(lambda: pool.play_3d(NAME, X, N, NEG, X, N, NEG), Refused)
        failing(lambda: pool.play_3d(DATA, X, N, NEG, X, N, NEG), TypeError)
        failing(lambda: pool.play_3d(NAME, X, N, NEG, X), TypeError)
        failing(lambda: pool.play_1d(NAME, X, N, True, X, X), TypeError)
        failing(lambda: pool.play_2d(NAME, X, N, NEG, X, True, colour=X), TypeError)
        failing(lambda: pool.play_stationary(NAME, filename=NAME), TypeError)
        other = m.SoundPool(X, N, NEG, FAR)
        other.play_stationary(NAME)
        failing(lambda: m.SoundPool(X, N, NEG, FAR, X), TypeError)
        failing(lambda: m.SoundPool(X, max_distance=X), TypeError)
        pool.destroy_all()
        near.destroy_all()
        pool.clean_unused()
        near.clean_unused()

    check(step, [pool, near, me, NAME, WHIZ, BAD, HOLLOW, DATA, X, N, NEG, FAR] + records, 300)


# -- control ---------------------------------------------------------------------

def test_queries_pause_resume_and_destroy(compiled, quiet):
    m = compiled
    pool = m.SoundPool(N)
    one = pool.play_3d(NAME, X, 0, 0, X, 0, 0, 0, False)
    loop = pool.play_2d(NAME, X, 0, X + 1, 0, True)
    loop.alhrtf = X
    spare = pool.play_stationary(NAME, True)
    other = m.SoundPool(N)

    def step():
        pool.sound_is_active(one)
        pool.sound_is_active(-1)
        pool.sound_is_playing(loop)
        pool.sound_is_playing(N)
        failing(lambda: pool.sound_is_active(None), AttributeError)
        failing(lambda: pool.sound_is_playing(X), AttributeError)
        pool.pause_sound(one)
        pool.pause_sound(one)
        pool.resume_sound(one)
        pool.resume_sound(one)
        pool.pause_sound(-2)
        failing(lambda: pool.resume_sound(-1), AttributeError)
        failing(lambda: pool.pause_sound(None), AttributeError)
        pool.pause_all()
        pool.resume_all()
        pool.pause_sound(loop)
        pool.last_listener_x = X + N + N
        pool.resume_sound(loop)                      # out of range: released
        pool.update_listener_1d(X)                   # and loaded again
        with faulty("playing"):
            failing(lambda: pool.pause_all(), Refused)
        s = other.play_3d(NAME, X, N, 0, X, N, 0)
        other.play_1d(NAME, X, N, True)
        other.destroy_sound(s)
        other.destroy_sound(N)
        other.destroy_sound(None)
        with faulty("close"):
            other.destroy_sound(s)
            failing(lambda: other.destroy_all(), Refused)
        other.destroy_all()
        other.clean_unused()

    check(step, [pool, other, one, loop, spare, one.handle, NAME, X, N], 1000)


def test_listener_and_source_movement(compiled, quiet):
    m = compiled
    pool = m.SoundPool(N)
    s3 = pool.play_3d(NAME, X, N, NEG, X, N, NEG, N, True)
    s1 = pool.play_1d(NAME, X, N, True)
    st = pool.play_stationary(NAME)
    g.aim = X

    def step():
        pool.update_listener_1d(X)
        pool.update_listener_2d(X, N)
        pool.update_listener_3d(FAR, N, NEG, X)
        pool.update_sound_1d(s1, X)
        pool.update_sound_2d(s3, X, N)
        pool.update_sound_3d(s3, FAR, N, NEG)
        pool.update_sound_3d(None, X, N, NEG)
        pool.update_sound_3d(-1, X, N, NEG)
        pool.update_sound_start_values(st, X, NEG, N)
        pool.update_sound_start_values(s1, X, NEG, N)
        pool.update_sound_start_values(s3, NEG, X, N)
        pool.update_sound_range_1d(s1, X, N)
        pool.update_sound_range_2d(s3, X, N, NEG, FAR, X)
        pool.update_sound_range_3d(s3, X, N, NEG, FAR, X, N, X)
        failing(lambda: pool.update_sound_start_values(-1, X, N, NEG), AttributeError)
        failing(lambda: pool.update_sound_range_1d(None, X, N), AttributeError)
        failing(lambda: pool.update_sound_range_3d(X, X, N, NEG, FAR, X, N, X), AttributeError)
        failing(lambda: pool.update_listener_3d(X, N, "text", X), TypeError)
        with faulty("position_sound_custom_3d"):
            failing(lambda: pool.update_listener_3d(FAR, N, NEG, X), Refused)
            pool.update_sound_3d(s3, X, N, NEG)
            failing(lambda: pool.update_sound_range_2d(s3, X, N, NEG, FAR, X), Refused)
        failing(lambda: pool.update_listener_2d(X), TypeError)
        failing(lambda: pool.update_sound_3d(s3, X, N, NEG, z=X), TypeError)

    check(step, [pool, s3, s1, st, s3.handle, NAME, X, N, NEG, FAR], 1000)


def test_housekeeping(compiled, quiet):
    m = compiled
    pool = m.SoundPool(N)
    audible = pool.play_stationary(NAME, True)

    def step():
        for _ in range(3):
            pool.play_1d(NAME, X, N, False)
        quiet.tick(5)
        pool.play_2d(NAME, X, N, X, N, False)
        with faulty("close"):
            pool.clean_unused()                  # close refused: those stay
        pool.clean_unused()
        pool.clean_unused()                      # the audible one stays
        pool.items[1].handle = None
        pool.clean_unused()
        pool.play_stationary(NAME)
        with faulty("playing"):
            failing(lambda: pool.clean_unused(), Refused)
        pool.items.pop().reset()
        failing(lambda: pool.clean_unused(X), TypeError)
        pool.clean_frequency = N

    check(step, [pool, audible, NAME, X, N], 1000)


def test_methods_called_through_subclasses_and_replacements(compiled, quiet):
    m = compiled

    base_item, base_pool = m.SoundPoolItem, m.SoundPool

    class Item(base_item):
        def get_total_distance(self, *args):
            return base_item.get_total_distance(self, *args) + X

    class Pool(base_pool):
        def sound_is_active(self, s):
            return base_pool.sound_is_active(self, s)

    vars(m)["SoundPoolItem"] = Item
    pool = Pool(N)
    s = pool.play_3d(NAME, X, 0, 0, X, 0, 0, 0, True)
    pool.play_stationary_extended = pool.play_stationary_extended   # a bound method held by its pool

    def step():
        pool.play_stationary(NAME)
        pool.pause_sound(s)
        pool.resume_sound(s)
        pool.update_listener_3d(X, N, NEG, X)
        kind = type("Passing", (m.SoundPoolItem,), {"colour": X})
        kind(filename=NAME).reset()
        del pool.items[1:]

    check(step, [pool, s, NAME, X, N, NEG], 600)


# -- cycles ------------------------------------------------------------------------

def collected(*refs):
    settle()
    return [ref() is None for ref in refs]


def test_item_stored_on_its_own_host_sound_is_freed(compiled, quiet):
    s = compiled.SoundPoolItem(filename=NAME)
    s.handle.load(NAME, False, False)
    s.handle.owner = s
    s.handle.player.owner = s
    refs = weakref.ref(s), weakref.ref(s.handle), weakref.ref(s.handle.player)
    del s
    assert collected(*refs) == [True, True, True]


def test_pool_stored_on_its_item_is_freed(compiled, quiet):
    pool = compiled.SoundPool(N)
    s = pool.play_3d(NAME, 0, 0, 0, X, 0, 0)
    s.pool = pool
    pool.play_stationary_extended = pool.play_stationary_extended
    s.handle.pool = pool
    refs = weakref.ref(pool), weakref.ref(s), weakref.ref(s.handle)
    del pool, s
    assert collected(*refs) == [True, True, True]


def test_instance_of_a_subclass_in_a_cycle_is_freed(compiled, quiet):
    Item = type("Item", (compiled.SoundPoolItem,), {})
    s = Item(filename=NAME)
    s.handle.owner = s
    s.me = s
    refs = weakref.ref(Item), weakref.ref(s), weakref.ref(s.handle)
    del Item, s
    assert collected(*refs) == [True, True, True]


def test_exception_kept_by_its_pool_is_freed(compiled, quiet):
    """The traceback of an exception raised through the module's methods
    references the caller's frame, and so the pool: a cycle."""
    pool = compiled.SoundPool(N)
    s = pool.play_2d(NAME, 0, 0, X, 0, True)
    quiet.faults["position_sound_custom_3d"] = Refused
    try:
        pool.update_listener_1d(1)
    except Refused as exc:
        pool.error = exc
    else:
        raise AssertionError("the refresh did not fail")
    refs = weakref.ref(pool), weakref.ref(s), weakref.ref(pool.error)
    del pool, s
    assert collected(*refs) == [True, True, True]
