"""Host members of every shape of callable are called as a call written in
Python would call them: the same arguments and defaults, the same result
object, generators and closures intact, errors with the host's own frames,
and profilers told of every call."""
import sys
import types
import traceback

import pytest


def plain(self):
    return "plain"


def with_default(self, extra="default"):
    return extra


def star_args(*args):
    return len(args)


def keyword_only(self, *, flag="kw"):
    return flag


def generator(self):
    yield "generated"


def closing_over(value):
    def playing(self):
        return value
    return playing


def with_cell(self):
    seen = "cell"
    return (lambda: seen)()


def many_locals(self):
    a, b, c, d, e, f, g, h = range(8)
    return a + b + c + d + e + f + g + h


SHAPES = [
    ("plain", plain, "plain"),
    ("with a default", with_default, "default"),
    ("star args", star_args, 1),
    ("keyword only", keyword_only, "kw"),
    ("closure", closing_over(["free"]), ["free"]),
    ("cell", with_cell, "cell"),
    ("many locals", many_locals, 28),
    ("lambda", lambda self: 0.5, 0.5),
    ("static", staticmethod(lambda: "static"), "static"),
    ("slot wrapper", object.__repr__, None),  # the player's repr, checked below
]


def loaded_item(pool):
    s = pool.play_stationary("a.ogg")
    assert s in pool.items
    return s


@pytest.mark.parametrize("label, member, expected", SHAPES, ids=[shape[0] for shape in SHAPES])
def test_playing_of_every_shape(mod, host, label, member, expected):
    player_class = type("ShapedPlayer", (), {"playing": member})
    pool = mod.SoundPool()
    s = loaded_item(pool)
    s.handle.player = player = player_class()
    if label == "slot wrapper":
        expected = repr(player)
    # sound_is_playing hands back what playing() returned, unconverted.
    assert pool.sound_is_playing(s) == expected
    assert pool.sound_is_active(s) is True


def test_generator_member_gives_a_fresh_generator(mod, host):
    player_class = type("GeneratingPlayer", (), {"playing": generator})
    pool = mod.SoundPool()
    s = loaded_item(pool)
    s.handle.player = player_class()
    first = pool.sound_is_playing(s)
    assert type(first).__name__ == "generator"
    assert list(first) == ["generated"]
    assert list(pool.sound_is_playing(s)) == ["generated"]


def test_error_in_a_host_member_keeps_the_host_frames(mod, host):
    def playing(self):
        return inner()

    def inner():
        raise KeyError("deep")

    player_class = type("FailingPlayer", (), {"playing": playing})
    pool = mod.SoundPool()
    s = loaded_item(pool)
    s.handle.player = player_class()
    with pytest.raises(KeyError, match="deep") as caught:
        pool.sound_is_active(s)
    names = [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]
    assert names[-2:] == ["playing", "inner"]
    # A second call after the failure works as the first did.
    player_class.playing = lambda self: True
    assert pool.sound_is_active(s) is True


def test_profiler_sees_every_host_call(mod, host):
    events = []

    def profile(frame, event, arg):
        if frame.f_code.co_name in ("playing", "stop") and event in ("call", "return"):
            events.append((frame.f_code.co_name, event))

    pool = mod.SoundPool()
    s = loaded_item(pool)
    sys.setprofile(profile)
    try:
        assert pool.pause_sound(s) is True
    finally:
        sys.setprofile(None)
    # pause_sound asks sound_is_active (one playing()), asks playing() itself,
    # then stops the sound.
    assert events == [("playing", "call"), ("playing", "return")] * 2 + [("stop", "call"), ("stop", "return")]


def test_host_member_replaced_on_its_class_between_calls(mod, host):
    pool = mod.SoundPool()
    s = loaded_item(pool)
    player_class = type("SwappedPlayer", (), {"playing": lambda self: "first"})
    s.handle.player = player_class()
    assert pool.sound_is_playing(s) == "first"
    player_class.playing = lambda self, extra="second": extra
    assert pool.sound_is_playing(s) == "second"
    player_class.playing = lambda self: "third"
    assert pool.sound_is_playing(s) == "third"


class DefaultsTuple(tuple):
    pass


def two_parameters(self, first, second):
    return first, second


# __defaults__ as a game could leave it: the last defaults cover the last
# parameters, however many there are; too few leave a parameter missing.
DEFAULTS = [
    ("both", ("x", "y")),
    ("more than parameters", ("a", "b", "c")),
    ("tuple subclass", DefaultsTuple(("s", "t"))),
    ("one short", ("y",)),
    ("none", None),
]


def outcome(call):
    try:
        return call()
    except TypeError as error:
        return TypeError, str(error)


@pytest.mark.parametrize("defaults", [case[1] for case in DEFAULTS], ids=[case[0] for case in DEFAULTS])
def test_host_member_defaults_fill_parameters_as_a_python_call_would(mod, host, defaults):
    member = types.FunctionType(two_parameters.__code__, globals(), "playing", defaults)
    player = type("DefaultedPlayer", (), {"playing": member})()
    pool = mod.SoundPool()
    s = loaded_item(pool)
    s.handle.player = player
    expected = outcome(lambda: player.playing())
    got = outcome(lambda: pool.sound_is_playing(s))
    assert got == expected
    # Replaced defaults are seen at the next call.
    member.__defaults__ = ("late", "defaults")
    assert pool.sound_is_playing(s) == ("late", "defaults")


def test_placement_with_defaults_gets_them_for_the_parameters_not_given(mod, host):
    seen = []
    unset = object()

    def placement(handle, a, b, c, d, e, f, g, h, i, j, k=unset, l=unset, m=unset, n=unset):
        seen.append((a, b, c, d, e, f, g, h, i, j, k, l, m, n))

    mod.sound_positioning = types.SimpleNamespace(position_sound_custom_3d=placement)
    pool = mod.SoundPool()
    line = pool.play_1d("a.ogg", 1, 4, False)
    space = pool.play_3d("b.ogg", 0, 0, 0, 0, 5, 0)
    assert not isinstance(line, int) and not isinstance(space, int)
    assert seen[0] == (1, 0, 0, 4, 2, 0, 20.0, 2.0, 0, 0, unset, unset, unset, unset)
    assert seen[1][-4:] == (0, 0, 100, False)
    assert all(value is not unset for value in seen[1])
