"""Argument binding of the methods, and how module-level names are found.

The argument-error messages are the compiled module's own and are checked
against it alone; the name look-ups hold for both implementations.
"""
import builtins
import json
import types

import traceback

import pytest


def pool(m):
    return m.SoundPool()


def item(m):
    return m.SoundPoolItem()


def pool_class(m):
    return m.SoundPool


def item_class(m):
    return m.SoundPoolItem


# (owner, method or None to call the owner itself, args, kwargs, message)
ARGUMENT_ERRORS = [
    # Too few / too many positional arguments; the counts include self.
    (pool, "play_3d", ("a", 1, 2, 3, 4), {},
     "play_3d() takes at least 8 positional arguments (6 given)"),
    (pool, "play_3d", ("a",) + (0,) * 11, {},
     "play_3d() takes at most 12 positional arguments (13 given)"),
    (item, "update", (1, 2, 3, 4), {},
     "update() takes exactly 6 positional arguments (5 given)"),
    (item, "update", (1, 2, 3, 4, 5, 6), {},
     "update() takes exactly 6 positional arguments (7 given)"),
    (item_class, None, (1,), {},
     "__init__() takes exactly 1 positional argument (2 given)"),
    (item_class, None, (1, 2), {"x": 1},
     "__init__() takes exactly 1 positional argument (3 given)"),
    (pool_class, None, (1, 2, 3, 4, 5), {},
     "__init__() takes at most 5 positional arguments (6 given)"),
    (item, "reset", (1,), {},
     "reset() takes exactly 1 positional argument (2 given)"),
    (pool, "clean_unused", (1,), {},
     "clean_unused() takes exactly 1 positional argument (2 given)"),
    (pool, "update_listener_1d", (), {},
     "update_listener_1d() takes exactly 2 positional arguments (1 given)"),
    (pool, "play_stationary", (), {},
     "play_stationary() takes at least 2 positional arguments (1 given)"),
    (pool, "play_stationary", ("a", 1, 2, 3), {},
     "play_stationary() takes at most 4 positional arguments (5 given)"),
    (pool, "play_extended_3d", ("a",) + (0,) * 18, {},
     "play_extended_3d() takes at least 21 positional arguments (20 given)"),
    # A required parameter missing while later ones came by keyword: the
    # count given is the number of parameters before the first missing one.
    (pool, "play_1d", ("a",), {"sound_x": 1, "looping": False},
     "play_1d() takes at least 5 positional arguments (2 given)"),
    (pool, "play_extended_1d", ("a", 1, 2), {"right_range": 3, "looping": True},
     "play_extended_1d() takes at least 11 positional arguments (4 given)"),
    (item, "update", (1,), {"listener_z": 3, "rotation": 4, "max_distance": 5},
     "update() takes exactly 6 positional arguments (2 given)"),
    (item, "get_total_distance", (), {"listener_y": 1, "listener_z": 2},
     "get_total_distance() takes exactly 4 positional arguments (1 given)"),
    # Unbound calls without an instance.
    (pool_class, "clean_unused", (), {},
     "clean_unused() takes exactly 1 positional argument (0 given)"),
    (item_class, "update", (), {},
     "update() takes exactly 6 positional arguments (0 given)"),
    (pool_class, "play_3d", (), {},
     "play_3d() takes at least 8 positional arguments (0 given)"),
    (item_class, "__init__", (), {},
     "__init__() takes exactly 1 positional argument (0 given)"),
    # Keyword errors.
    (pool, "clean_unused", (), {"foo": 1},
     "clean_unused() got an unexpected keyword argument 'foo'"),
    (item, "update", (1, 2, 3, 4, 5), {"bogus": 1},
     "update() got an unexpected keyword argument 'bogus'"),
    (pool_class, None, (), {"max_distanc": 1},
     "__init__() got an unexpected keyword argument 'max_distanc'"),
    (pool, "play_1d", ("a", 1, 2, True), {"filename": "b"},
     "play_1d() got multiple values for keyword argument 'filename'"),
    (pool_class, None, (1,), {"max_distance": 2},
     "__init__() got multiple values for keyword argument 'max_distance'"),
    (pool, "clean_unused", (), {"self": 1},
     "clean_unused() got multiple values for keyword argument 'self'"),
    # More keywords than any method has parameters.
    (pool, "update_listener_1d", (), {**{"k%d" % i: i for i in range(40)}, "listener_x": 1},
     "update_listener_1d() got an unexpected keyword argument 'k0'"),
    (pool, "update_listener_1d", (), {**{"listener_x": 1}, **{"k%d" % i: i for i in range(40)}},
     "update_listener_1d() got an unexpected keyword argument 'k0'"),
    # A missing required argument is reported before an unknown keyword.
    (pool, "play_1d", ("a",), {"bogus": 1},
     "play_1d() takes at least 5 positional arguments (2 given)"),
    (item, "update", (), {"bogus": 1},
     "update() takes exactly 6 positional arguments (1 given)"),
]


@pytest.mark.parametrize("owner, method, args, kwargs, message", [
    pytest.param(*case, id=case[4]) for case in ARGUMENT_ERRORS])
def test_argument_error_messages(compiled, host, owner, method, args, kwargs, message):
    target = owner(compiled)
    if method is not None:
        target = getattr(target, method)
    log_before = list(host.log)
    with pytest.raises(TypeError) as info:
        target(*args, **kwargs)
    assert str(info.value) == message
    assert type(info.value) is TypeError
    # Nothing ran: the host saw no call and no new object beyond the owner's.
    assert host.log == log_before


def test_every_parameter_binds_by_keyword_self_included(mod, host):
    p = mod.SoundPool.__new__(mod.SoundPool)
    mod.SoundPool.__init__(self=p, behind_pitch_decrease=1, volume_step=2, pan_step=3,
                           max_distance=4)
    assert (p.max_distance, p.pan_step, p.volume_step, p.behind_pitch_decrease) == (4, 3, 2, 1)

    s = mod.SoundPoolItem(x=10, is_3d=True)
    assert mod.SoundPoolItem.get_total_distance(
        listener_z=1, listener_y=-4, listener_x=3, self=s) == 12
    p.items.append(s)
    mod.SoundPool.update_listener_3d(self=p, rotation=9, listener_z=3, listener_y=2,
                                     listener_x=1)
    assert (p.last_listener_x, p.last_listener_y, p.last_listener_z, p.last_rotation) == (
        1, 2, 3, 9)


def test_keyword_names_read_from_a_file_bind_like_literals(mod, host):
    # json makes keys of its own, equal to the parameter names but not the
    # interned strings themselves (one-letter strs excepted, which are shared);
    # each must still find its parameter.
    names = ["x", "y", "z", "left_range", "right_range", "backward_range", "forward_range",
             "lower_range", "upper_range", "pan_step", "volume_step", "behind_pitch_decrease",
             "start_pan", "start_volume", "start_pitch", "looping", "is_3d", "stationary",
             "persistent"]
    loaded = json.loads(json.dumps({name: i + 1 for i, name in enumerate(names)}))
    assert all(key is not name for key, name in zip(loaded, names) if len(name) > 1)
    item = mod.SoundPoolItem(**loaded)
    assert [getattr(item, name) for name in names] == list(range(1, len(names) + 1))

    settings = json.loads('{"behind_pitch_decrease": 1, "volume_step": 2, "pan_step": 3, '
                          '"max_distance": 40}')
    pool = mod.SoundPool(**settings)
    assert (pool.max_distance, pool.pan_step, pool.volume_step, pool.behind_pitch_decrease) == (
        40, 3, 2, 1)
    pool.items.append(mod.SoundPoolItem())
    pool.update_listener_3d(**json.loads(
        '{"rotation": 9, "listener_z": 3, "listener_y": 2, "listener_x": 1}'))
    assert (pool.last_listener_x, pool.last_listener_y, pool.last_listener_z,
            pool.last_rotation) == (1, 2, 3, 9)
    played = pool.play_extended_3d(**json.loads(json.dumps(dict(
        filename="kw.ogg", listener_x=1, listener_y=2, listener_z=3, sound_x=4, sound_y=5,
        sound_z=6, rotation=7, left_range=8, right_range=9, backward_range=10,
        forward_range=11, upper_range=12, lower_range=13, looping=False, offset=0,
        start_pan=14, start_volume=15, start_pitch=16, persistent=False))))
    assert [getattr(played, name) for name in (
        "x", "y", "z", "left_range", "right_range", "backward_range", "forward_range",
        "upper_range", "lower_range", "start_pan", "start_volume", "start_pitch")] == [
        4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16]

    pool = mod.SoundPool()
    with pytest.raises(TypeError, match="unexpected keyword argument 'listener_w'"):
        pool.update_listener_1d(**json.loads('{"listener_x": 1, "listener_w": 2}'))
    with pytest.raises(TypeError, match="multiple values for .*'listener_x'"):
        pool.update_listener_1d(3, **json.loads('{"listener_x": 1}'))
    # A key whose text differs from every name, with a hash of its own.
    with pytest.raises(TypeError, match="unexpected keyword argument 'listener_'"):
        pool.update_listener_1d(**json.loads('{"listener_x": 1, "listener_": 1}'))
    assert pool.last_listener_x == 0
    pool.items.append(mod.SoundPoolItem())
    pool.update_listener_1d(**json.loads('{"listener_x": 7}'))
    assert pool.last_listener_x == 7


class NeverEqual(str):
    """A keyword name that equals no parameter name, its own text included."""
    __hash__ = str.__hash__

    def __eq__(self, other):
        return False


class RaisingEqual(str):
    __hash__ = str.__hash__

    def __eq__(self, other):
        raise ValueError("compared")


class OwnName(str):
    """Equal to the plain name it spells, but to no other OwnName: two of them
    can be distinct keys of one keyword dict."""
    __hash__ = str.__hash__

    def __eq__(self, other):
        return self is other if isinstance(other, OwnName) else str.__eq__(self, other)


class Prefix(str):
    """Equal to every name that starts with its text."""
    __hash__ = str.__hash__

    def __eq__(self, other):
        return isinstance(other, str) and other.startswith(str(self))


def test_a_keyword_equal_to_several_names_fills_the_first(mod, host):
    pool = mod.SoundPool()
    # "l" equals listener_x, listener_y, listener_z and looping; listener_x
    # comes first, so looping keeps its default.
    played = pool.play_3d("a.ogg", **{Prefix("l"): 1}, listener_y=0, listener_z=0,
                          sound_x=5, sound_y=0, sound_z=0)
    assert played.looping is False
    # "l" names left_range here, and lower_range stays missing.
    with pytest.raises(TypeError, match=r"\(6 given\)|'lower_range'"):
        pool.update_sound_range_3d(played, **{Prefix("l"): 4}, right_range=1, backward_range=1,
                                   forward_range=1, upper_range=1, rotation=0)
    assert played.left_range == 0


def test_two_keywords_for_one_parameter_are_refused(mod, host):
    pool = mod.SoundPool()
    with pytest.raises(TypeError, match="got multiple values for .*'listener_x'"):
        pool.update_listener_1d(**{OwnName("listener_x"): 1, OwnName("listener_x"): 2})
    with pytest.raises(TypeError, match="got multiple values for .*'max_distance'"):
        mod.SoundPool(**{OwnName("max_distance"): 1, "pan_step": 3, OwnName("max_distance"): 2})
    assert pool.last_listener_x == 0 and host.log == []


def test_keyword_names_compare_by_their_own_eq(mod, host):
    # Keyword names are matched as the interpreter matches them: a str
    # subclass's __eq__ decides, and what it raises comes out.
    assert mod.SoundPoolItem(**{NeverEqual("x"): 5}).x == 0
    assert mod.SoundPoolItem(**{"x": 5}).x == 5
    with pytest.raises(ValueError, match="compared"):
        mod.SoundPoolItem(**{RaisingEqual("x"): 5})
    pool = mod.SoundPool()
    with pytest.raises(TypeError):
        pool.update_listener_1d(**{NeverEqual("listener_x"): 5})
    with pytest.raises(ValueError, match="compared"):
        pool.update_listener_1d(**{RaisingEqual("listener_x"): 5})
    assert pool.last_listener_x == 0


# --- module-level names ------------------------------------------------------

class Fake:
    """A stand-in for one module-level name; ``hits`` records every use."""

    def __init__(self):
        self.hits = []


class FakeObject:
    """Accepts any attribute; stands in for a host sound object or effect."""

    player = None


def fake_sound():
    fake = Fake()
    fake.made = FakeObject()
    fake.sound = lambda *args: fake.hits.append(args) or fake.made
    return fake


def use_sound(m, host, fake):
    s = m.SoundPoolItem()
    return fake is None or (s.handle is fake.made and fake.hits == [()])


def fake_sound_positioning():
    fake = Fake()
    fake.position_sound_custom_3d = lambda *args: fake.hits.append(args)
    return fake


def use_sound_positioning(m, host, fake):
    s = m.SoundPoolItem(x=4)
    s.handle.load("a.ogg", False, False)
    s.update_listener_position(1, 0, 0, 0)
    return fake is None or fake.hits == [(s.handle, 1, 0, 0, 4, 2, 0, 3, 3, 0, 0)]


def fake_g():
    class G(Fake):
        @property
        def aim(self):
            self.hits.append("aim")
            return 10
    return G()


def use_g(m, host, fake):
    p = m.SoundPool()
    p.items.append(m.SoundPoolItem())
    p.update_listener_3d(1, 2, 3, 4)
    return fake is None or (p.last_listener_z == 13 and fake.hits == ["aim"])


def fake_traceback():
    import sys
    fake = Fake()
    fake.print_exc = lambda *args: fake.hits.append((args, type(sys.exc_info()[1])))
    return fake


def use_traceback(m, host, fake):
    # A looping item without alhrtf: its reload prints the AttributeError.
    s = m.SoundPoolItem(looping=True, filename="a.ogg")
    s.update(0, 0, 0, 0, 50)
    return fake is None or (fake.hits == [((), AttributeError)]
                            and s.handle.player is not None)


def fake_reverb():
    fake = Fake()
    fake.made = FakeObject()

    def reverb(*args):
        fake.hits.append(args)
        return fake.made
    fake.callable = reverb
    return fake


def use_reverb(m, host, fake):
    host.add_zone("reverb", (-1, 1, -1, 1, -1, 1))
    s = m.SoundPool().play_stationary("a.ogg")
    return fake is None or (s.handle.effect is fake.made and fake.hits == [()])


NAME_USES = [
    ("sound", use_sound, fake_sound),
    ("sound_positioning", use_sound_positioning, fake_sound_positioning),
    ("g", use_g, fake_g),
    ("traceback", use_traceback, fake_traceback),
    ("reverb", use_reverb, fake_reverb),
]


def bound_value(fake):
    return getattr(fake, "callable", fake)


@pytest.mark.parametrize("name, use, make_fake", NAME_USES, ids=[n for n, _, _ in NAME_USES])
def test_module_level_names_are_looked_up_at_each_use(mod, host, monkeypatch, name, use,
                                                      make_fake):
    # Removed from the namespace and absent from the builtins.
    del vars(mod)[name]
    assert not hasattr(builtins, name)
    with pytest.raises(NameError) as info:
        use(mod, host, None)
    assert str(info.value) == "name '%s' is not defined" % name
    # Named on the exception, as the interpreter's own look-up does, so a
    # printed traceback can suggest a near name.
    assert info.value.name == name
    # ... and the namespace it was missing from is where the suggestions come
    # from (the interpreter suggests nothing for a one-letter name).
    if len(name) > 1:
        vars(mod)[name + "_"] = None
        with pytest.raises(NameError) as info:
            use(mod, host, None)
        printed = "".join(traceback.format_exception(info.value))
        del vars(mod)[name + "_"]
        assert ("NameError: name '%s' is not defined. Did you mean: '%s_'?" % (name, name)) in printed, printed

    # Found in the builtins when the namespace lacks it.
    host.reset()
    in_builtins = make_fake()
    monkeypatch.setattr(builtins, name, bound_value(in_builtins), raising=False)
    assert use(mod, host, in_builtins)

    # The namespace wins over the builtins, and a new binding there is used
    # by the next call.
    host.reset()
    in_namespace = make_fake()
    vars(mod)[name] = bound_value(in_namespace)
    builtins_hits = list(in_builtins.hits)
    assert use(mod, host, in_namespace)
    assert in_builtins.hits == builtins_hits
