"""Host objects that keep their attributes in ``__slots__`` (with no
attribute dictionary or beside one) or behind properties: the pool reads and
writes their attributes and calls their methods exactly as a Python pool
does, every read and write included, also when a slot is unset, when the
class swaps a slot or property for something else, and when a write releases
a value whose death looks at the object."""
import types

import pytest

import _simhost
import sound_pool_twin as twin

REVERB = ("density", "diffusion", "gain", "gainhf", "decay_time", "hfratio", "reflections_gain",
          "reflections_delay", "late_reverb_gain", "late_reverb_delay", "air_absorption_gainhf",
          "room_rolloff_factor")
EAX_ONLY = ("gainlf", "decay_hfratio", "decay_lfratio", "reflections_pan", "late_reverb_pan",
            "echo_time", "echo_depth", "modulation_time", "modulation_depth", "hfreference",
            "lfreference")
ECHO = ("delay", "LRdelay", "damping", "feedback", "spread")


SHAPES = ("slots only", "slots beside a dict", "properties")


class ShapedHost:
    """A host audio module and effect classes whose objects keep everything
    in slots, logging their calls by the objects' labels. With the shape
    "properties", every attribute is a property over its slot that logs
    each read and write."""

    def __init__(self, shape):
        self.log = []
        self.made = []
        extra = ("__dict__",) if shape == "slots beside a dict" else ()
        host = self

        def label(obj):
            for number, made in enumerate(host.made):
                if made is obj:
                    return "%s%d" % (type(made).__name__, number)
            return obj if obj is None or isinstance(obj, (bool, int, float, str)) else type(obj).__name__

        self.label = label

        def note(*entry):
            self.log.append(tuple(label(part) for part in entry))

        class Player:
            __slots__ = ("rolloff", "alhrtf", "stationary", "effects", "audible") + extra

            def __init__(self):
                host.made.append(self)
                self.rolloff = 1.0
                self.alhrtf = False
                self.stationary = False
                self.effects = []
                self.audible = True

            def playing(self):
                note(self, "playing")
                return self.audible

            def add_effect(self, slot):
                note(self, "add_effect", slot)
                self.effects.append(slot)

        class Sound:
            __slots__ = ("player", "source", "pan", "volume", "pitch", "position", "slot",
                         "effect") + ECHO + extra

            def __init__(self):
                host.made.append(self)
                self.player = None
                self.source = None
                self.pan = 0.0
                self.volume = 0.0
                self.pitch = 100.0
                self.position = 0
                self.slot = None
                self.effect = None

            def load(self, filename, flag, is_bytes):
                note(self, "load", filename, flag, is_bytes)
                self.player = Player()
                self.source = True

            def close(self):
                note(self, "close")
                self.player = None
                self.source = None

            def play(self):
                note(self, "play")

            def play_looped(self):
                note(self, "play_looped")

            def stop(self):
                note(self, "stop")

        class EFXslot:
            __slots__ = ("effect",) + extra

            def __init__(self):
                host.made.append(self)
                self.effect = None

            def set_effect(self, effect):
                note(self, "set_effect", effect)
                self.effect = effect

        def effect_class(name, properties):
            def __init__(self):
                host.made.append(self)
            return type(name, (), {"__slots__": properties + extra, "__init__": __init__})

        self.Player = Player
        self.Sound = Sound
        self.names = {
            "sound": types.SimpleNamespace(sound=Sound),
            "EFXslot": EFXslot,
            "reverb": effect_class("reverb", REVERB),
            "echo": effect_class("echo", ()),
            "EAXreverb": effect_class("EAXreverb", REVERB + EAX_ONLY),
        }

        # The member descriptors as the classes were made, to read the slots
        # even after a scenario has replaced one on its class.
        self.members = {}
        for cls in [Player, Sound] + list(self.names.values())[1:]:
            self.members[cls] = [(name, cls.__dict__[name]) for name in cls.__slots__ if name != "__dict__"]
            if shape == "properties":
                for name, member in self.members[cls]:
                    setattr(cls, name, self.logged_property(name, member, note))

    @staticmethod
    def logged_property(name, member, note):
        def get(obj):
            note("get", obj, name)
            return member.__get__(obj)

        def put(obj, value):
            note("set", obj, name, value)
            member.__set__(obj, value)
        return property(get, put)

    def install(self, m):
        for name, value in self.names.items():
            setattr(m, name, value)

    def state(self):
        """Every slot of every object made, in the order they were made."""
        found = []
        for obj in self.made:
            values = [("__dict__", sorted(vars(obj)))] if "__dict__" in type(obj).__slots__ else []
            for name, member in self.members[type(obj)]:
                try:
                    value = member.__get__(obj)
                except AttributeError:
                    value = "unset"
                if isinstance(value, list):
                    value = [self.label(v) for v in value]
                values.append((name, self.label(value)))
            found.append((self.label(obj), values))
        return found


def scene(m, host):
    """Every kind of play among zones, moves that unload and reload, queries,
    pause and resume, changed start values and housekeeping."""
    for kind in ("reverb", "echo", "eaxreverb"):
        _simhost.add_zone(kind, (0, 10, 0, 10, -1, 1))
    pool = m.SoundPool(max_distance=20)
    results = []
    still = pool.play_stationary_extended("still.ogg", True, 3, 5, -2, 90)
    line = pool.play_1d("line.ogg", 0, 4, True)
    ground = pool.play_2d("ground.ogg", 0, 0, 3, 4, True)
    space = pool.play_3d("whiz.ogg", 1, 1, 0, 5, 5, 0, True)
    shot = pool.play_3d("shot.ogg", 1, 1, 0, 2, 2, 0)
    items = [still, line, ground, space, shot]
    results.append([host.label(vars(s)["handle"]) for s in items])
    pool.update_listener_3d(100, 100, 0, 90)
    pool.update_listener_3d(1, 1, 0, 0)
    pool.update_listener_2d(2, 1)
    pool.update_listener_1d(3)
    results.append(pool.update_sound_3d(space, 6, 6, 0))
    results.append(pool.update_sound_range_3d(space, 1, 1, 1, 1, 1, 1, 0))
    pool.update_sound_start_values(still, 1, 2, 95)
    pool.update_sound_start_values(line, 1, 2, 95)
    results.append([pool.sound_is_active(s) for s in items])
    results.append([pool.sound_is_playing(s) for s in items])
    results.append(pool.pause_sound(line))
    pool.pause_all()
    pool.resume_all()
    vars(shot)["handle"].player.audible = False
    pool.destroy_sound(ground)
    pool.clean_unused()
    host.Player.playing = lambda self: "replaced"
    results.append([pool.sound_is_playing(s) for s in pool.items])
    pool.destroy_all()
    pool.clean_unused()
    results.append(len(pool.items))
    return results


@pytest.fixture(params=SHAPES)
def shape(request):
    return request.param


def run(m, shape, scenario):
    _simhost.reset()
    _simhost.recording = False
    host = ShapedHost(shape)
    saved = dict(vars(m))
    host.install(m)
    try:
        try:
            got = ("returned", scenario(m, host))
        except Exception as exc:
            got = ("raised", type(exc).__name__, str(exc))
        return got, host.log, host.state()
    finally:
        vars(m).clear()
        vars(m).update(saved)
        _simhost.reset()


def same_as_twin(mod, shape, scenario):
    got = run(mod, shape, scenario)
    if mod is not twin:
        oracle = run(twin, shape, scenario)
        assert got[0] == oracle[0]
        assert got[1] == oracle[1]
        assert got[2] == oracle[2]
    return got


def test_a_scene_on_host_objects_of_every_shape(mod, shape):
    got = same_as_twin(mod, shape, scene)
    assert got[0][0] == "returned", got[0]
    results = got[0][1]
    assert results[-2] == ["replaced"] * (len(results[0]) - 2)
    assert results[-1] == 0
    # Every kind of effect reached the slotted effect objects.
    kinds = {label.rstrip("0123456789") for label, _ in got[2]}
    assert {"Player", "Sound", "EFXslot", "reverb", "echo", "EAXreverb"} <= kinds


def unset_player(m, host):
    del host.Sound.__init__  # nothing set: every slot unset
    return m.SoundPool().sound_is_active(m.SoundPoolItem())


def player_becomes_a_property(m, host):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg", looping=True)
    before = pool.sound_is_active(s)
    host.Sound.player = property(lambda self: None)
    return before, pool.sound_is_active(s)


class Elsewhere:
    __slots__ = ("player",)


def foreign_member(m, host):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg", looping=True)
    for name in ECHO:  # every slot set: no place in the object reads as unset
        setattr(vars(s)["handle"], name, 0)
    host.Sound.player = Elsewhere.__dict__["player"]
    errors = []
    for _ in range(3):
        try:
            pool.sound_is_active(s)
        except TypeError as error:
            errors.append(str(error))
    return errors


def released_value_looks_back(m, host):
    seen = []

    class Watcher:
        def __init__(self, handle):
            self.handle = handle

        def __del__(self):
            seen.append(self.handle.position)

    original = host.Sound.__init__

    def __init__(self):
        original(self)
        self.position = Watcher(self)
    host.Sound.__init__ = __init__
    pool = m.SoundPool()
    pool.play_stationary_extended("a.ogg", False, 7, 0, 0, 100)
    return seen


def method_shadowed_on_the_instance(m, host):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg", looping=True)
    player = vars(s)["handle"].player
    try:
        player.playing = lambda: "own"
    except AttributeError:
        return "no dictionary", pool.sound_is_playing(s)
    return "shadowed", pool.sound_is_playing(s)


def property_initialised_again(m, host):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg", looping=True)
    player = vars(s)["handle"].player
    host.Sound.player = swapped = property(lambda self: player)
    before = pool.sound_is_active(s)
    swapped.__init__(lambda self: None)
    return before, pool.sound_is_active(s)


def property_without_getter(m, host):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg", looping=True)
    host.Sound.player = property(None)
    return pool.sound_is_active(s)


def property_without_setter(m, host):
    host.Sound.position = property(lambda self: 0)
    return m.SoundPool().play_stationary_extended("a.ogg", False, 7, 0, 0, 100)


def getter_takes_itself_away(m, host):
    pool = m.SoundPool()
    s = pool.play_stationary("a.ogg", looping=True)

    def gone(self):
        del host.Sound.player
        return None
    host.Sound.player = property(gone)
    return pool.sound_is_active(s), hasattr(vars(s)["handle"], "player")


@pytest.mark.parametrize("scenario, expected", [
    (property_initialised_again, ("returned", (True, False))),
    (property_without_getter, ("raised", "AttributeError")),
    (property_without_setter, ("raised", "AttributeError")),
    (getter_takes_itself_away, ("returned", (False, False))),
    (method_shadowed_on_the_instance, ("returned",)),
    (unset_player, ("raised", "AttributeError")),
    (player_becomes_a_property, ("returned", (True, False))),
    (foreign_member, ("returned", ["descriptor 'player' for 'Elsewhere' objects doesn't apply to a 'Sound' object"] * 3)),
    (released_value_looks_back, ("returned", [7])),
], ids=lambda case: getattr(case, "__name__", ""))
def test_storage_that_changes_under_the_pool(mod, shape, scenario, expected):
    got = same_as_twin(mod, shape, scenario)
    assert got[0][:len(expected)] == expected, got[0]
    if scenario is method_shadowed_on_the_instance:
        assert got[0][1] == (("shadowed", "own") if shape == "slots beside a dict" else ("no dictionary", True))
