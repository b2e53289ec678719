"""The shape of the two classes and their method objects, and the rule that
methods reach one another by name on the object."""
import ast
import inspect
import types
import unittest.mock
import weakref

import pytest

REQUIRED = inspect.Parameter.empty

ITEM_METHODS = [
    ("__init__", "**keywords"),
    ("reset", ""),
    ("update", "listener_x, listener_y, listener_z, rotation, max_distance"),
    ("update_listener_position", "listener_x, listener_y, listener_z, rotation"),
    ("get_total_distance", "listener_x, listener_y, listener_z"),
]

POOL_METHODS = [
    ("__init__", "max_distance=50, pan_step=20.0, volume_step=2.0, behind_pitch_decrease=5.0"),
    ("play_stationary", "filename, looping=False, persistent=False"),
    ("play_stationary_extended", "filename, looping, offset, start_pan, start_volume, "
                                 "start_pitch, memory=False, persistent=False"),
    ("play_1d", "filename, listener_x, sound_x, looping, persistent=False"),
    ("play_extended_1d", "filename, listener_x, sound_x, left_range, right_range, looping, "
                         "offset, start_pan, start_volume, start_pitch, persistent=False"),
    ("play_2d", "filename, listener_x, listener_y, sound_x, sound_y, looping, persistent=False"),
    ("play_extended_2d", "filename, listener_x, listener_y, sound_x, sound_y, left_range, "
                         "right_range, backward_range, forward_range, looping, offset, "
                         "start_pan, start_volume, start_pitch, persistent=False"),
    ("play_3d", "filename, listener_x, listener_y, listener_z, sound_x, sound_y, sound_z, "
                "rotation=0, looping=False, persistent=False, alhrtf=False"),
    ("play_extended_3d", "filename, listener_x, listener_y, listener_z, sound_x, sound_y, "
                         "sound_z, rotation, left_range, right_range, backward_range, "
                         "forward_range, upper_range, lower_range, looping, offset, start_pan, "
                         "start_volume, start_pitch, persistent, alhrtf=False"),
    ("sound_is_active", "s"),
    ("sound_is_playing", "s"),
    ("pause_sound", "s"),
    ("resume_sound", "s"),
    ("pause_all", ""),
    ("resume_all", ""),
    ("destroy_all", ""),
    ("update_listener_1d", "listener_x"),
    ("update_listener_2d", "listener_x, listener_y"),
    ("update_listener_3d", "listener_x, listener_y, listener_z, rotation"),
    ("update_sound_1d", "s, x"),
    ("update_sound_2d", "s, x, y"),
    ("update_sound_3d", "s, x, y, z"),
    ("update_sound_start_values", "s, start_pan, start_volume, start_pitch"),
    ("update_sound_range_1d", "s, left_range, right_range"),
    ("update_sound_range_2d", "s, left_range, right_range, backward_range, forward_range, "
                              "rotation"),
    ("update_sound_range_3d", "s, left_range, right_range, backward_range, forward_range, "
                              "lower_range, upper_range, rotation"),
    ("destroy_sound", "s"),
    ("clean_unused", ""),
]

METHODS = {"SoundPoolItem": ITEM_METHODS, "SoundPool": POOL_METHODS}
ALL_METHODS = [pytest.param(cls, name, params, id=cls + "." + name)
               for cls, table in METHODS.items() for name, params in table]


def parse_params(text):
    """'a, b=0' -> [("a", REQUIRED), ("b", 0)]"""
    result = []
    for part in filter(None, (p.strip() for p in text.split(","))):
        name, _, default = part.partition("=")
        result.append((name, ast.literal_eval(default) if default else REQUIRED))
    return result


@pytest.mark.parametrize("cls_name", ["SoundPoolItem", "SoundPool"])
def test_class_is_a_plain_class(mod, cls_name):
    cls = getattr(mod, cls_name)
    assert type(cls) is type
    assert cls.__mro__ == (cls, object)
    assert cls.__bases__ == (object,)
    assert cls.__module__ == mod.__name__
    assert cls.__name__ == cls.__qualname__ == cls_name

    # Methods in the class namespace, in the order of the table.
    methods = [name for name, value in vars(cls).items() if callable(value)]
    assert methods == [name for name, _ in METHODS[cls_name]]


@pytest.mark.parametrize("cls_name", ["SoundPoolItem", "SoundPool"])
def test_instances_have_their_own_attribute_dictionary(mod, cls_name):
    cls = getattr(mod, cls_name)
    a, b = cls(), cls()
    assert type(vars(a)) is dict
    assert a.__dict__ is vars(a)
    assert vars(a) is not vars(b)

    a.anything = "added"
    a.pan_step = "replaced"
    assert vars(a)["anything"] == "added" and a.pan_step == "replaced"
    assert not hasattr(b, "anything") and b.pan_step != "replaced"
    del a.anything
    assert not hasattr(a, "anything")
    assert weakref.ref(a)() is a


@pytest.mark.parametrize("cls_name", ["SoundPoolItem", "SoundPool"])
def test_classes_can_be_subclassed(mod, cls_name):
    cls = getattr(mod, cls_name)

    class Derived(cls):
        def extra(self):
            return "derived"

    obj = Derived()
    assert isinstance(obj, cls) and type(obj) is Derived
    assert Derived.__mro__ == (Derived, cls, object)
    assert obj.extra() == "derived"
    # The inherited constructor filled the instance as for the base class.
    assert list(vars(obj)) == list(vars(cls()))


@pytest.mark.parametrize("cls_name, name, params", ALL_METHODS)
def test_method_object(mod, cls_name, name, params):
    cls = getattr(mod, cls_name)
    func = vars(cls)[name]
    assert not isinstance(func, (staticmethod, classmethod))
    assert getattr(cls, name) is func
    assert func.__name__ == name
    assert func.__qualname__ == cls_name + "." + name
    assert func.__module__ == mod.__name__

    parameters = list(inspect.signature(func).parameters.values())
    assert parameters[0].name == "self"
    rest = parameters[1:]
    if params == "**keywords":
        # A keyword named self is one of the keywords, so self is positional only.
        assert parameters[0].kind is inspect.Parameter.POSITIONAL_ONLY
        assert [p.kind for p in rest] == [inspect.Parameter.VAR_KEYWORD]
        item = cls()
        assert inspect.signature(func).bind(item, self=1).arguments == {"self": item, "kwargs": {"self": 1}}
        return
    expected = parse_params(params)
    assert [(p.name, p.default) for p in rest] == expected
    # 50 and 0 are integers, 20.0 a float, False the boolean.
    assert [type(p.default) for p in rest] == [type(d) for _, d in expected]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in parameters)

    defaults = tuple(d for _, d in expected if d is not REQUIRED)
    assert func.__defaults__ in ((defaults, None) if not defaults else (defaults,))
    if defaults:
        assert [type(d) for d in func.__defaults__] == [type(d) for d in defaults]


@pytest.mark.parametrize("cls_name, name, params", ALL_METHODS)
def test_method_passes_for_a_function(mod, cls_name, name, params):
    func = vars(getattr(mod, cls_name))[name]
    assert isinstance(func, types.FunctionType) and inspect.isfunction(func)
    assert not inspect.iscoroutinefunction(func) and not inspect.isgeneratorfunction(func)
    code = func.__code__
    names = ["self"] + [n for n, _ in parse_params(params)] if params != "**keywords" else ["self", "kwargs"]
    assert list(code.co_varnames[:len(names)]) == names
    assert code.co_argcount == (1 if params == "**keywords" else len(names))
    assert func.__globals__ is vars(mod)
    assert func.__closure__ is None and func.__kwdefaults__ is None
    assert func.__annotations__ == {} and func.__type_params__ == ()


@pytest.mark.parametrize("attr, value, message", [
    ("__name__", 5, "__name__ must be set to a string object"),
    ("__qualname__", None, "__qualname__ must be set to a string object"),
    ("__defaults__", [1], "__defaults__ must be set to a tuple object"),
    ("__kwdefaults__", 3, "__kwdefaults__ must be set to a dict object"),
    ("__annotations__", (), "__annotations__ must be set to a dict object"),
    ("__type_params__", [], "__type_params__ must be set to a tuple"),
    ("__class__", int, "__class__ assignment only supported for mutable types or ModuleType subclasses"),
])
def test_method_attributes_refuse_what_a_function_refuses(mod, attr, value, message):
    func = mod.SoundPool.play_3d
    before = getattr(func, attr)
    with pytest.raises(TypeError) as raised:
        setattr(func, attr, value)
    assert str(raised.value) == message
    assert getattr(func, attr) == before


def test_method_attributes_are_written_as_a_functions(mod, monkeypatch):
    func = mod.SoundPoolItem.reset
    for attr, value in [("__name__", "renamed"), ("__qualname__", "Else.renamed"), ("__doc__", "Text."),
                        ("__module__", "elsewhere"), ("__kwdefaults__", {"k": 1}),
                        ("__annotations__", {"return": int}), ("__type_params__", (int,))]:
        monkeypatch.setattr(func, attr, value)
        assert getattr(func, attr) == value
    assert repr(func).startswith("<function Else.renamed at ")
    monkeypatch.delattr(func, "__doc__")
    assert func.__doc__ is None
    monkeypatch.setattr(func, "__annotations__", None)
    assert func.__annotations__ == {}
    # Nothing of this changes what a call does.
    item = mod.SoundPoolItem(looping=True)
    func(item)
    assert item.looping is False


def test_new_defaults_apply_to_the_next_call(mod, host, monkeypatch):
    monkeypatch.setattr(mod.SoundPool.play_3d, "__defaults__", (0, True, "kept", False))
    pool = mod.SoundPool()
    item = pool.play_3d("a.ogg", 0, 0, 0, 3, 0, 0)
    assert item.looping is True and item.persistent == "kept"
    assert [c[2] for c in host.calls() if c[2].startswith("play")] == ["play_looped"]

    # A longer tuple covers every parameter with its last values; none
    # leaves each one required.
    monkeypatch.setattr(mod.SoundPool.__init__, "__defaults__", ("unused", 7, 1.0, 2.0, 3.0))
    assert vars(mod.SoundPool())["max_distance"] == 7
    monkeypatch.setattr(mod.SoundPool.pause_all, "__defaults__", None)
    with pytest.raises(TypeError):
        mod.SoundPool.play_3d(pool, "a.ogg")
    monkeypatch.setattr(mod.SoundPool.play_3d, "__defaults__", None)
    with pytest.raises(TypeError):
        pool.play_3d("a.ogg", 0, 0, 0, 3, 0, 0)


def test_defaults_replaced_while_keywords_are_matched_are_the_calls_own(mod, monkeypatch):
    func = mod.SoundPool.__init__
    monkeypatch.setattr(func, "__defaults__", func.__defaults__)

    class Name(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            func.__defaults__ = ("a", "b", "c", "d")
            return str.__eq__(self, other)

    # Read once the keywords are matched, as the interpreter reads them.
    pool = mod.SoundPool(**{Name("pan_step"): 7})
    assert (pool.max_distance, pool.pan_step, pool.volume_step) == ("a", 7, "c")


def test_mock_autospec_treats_methods_as_functions(mod, host):
    with unittest.mock.patch.object(mod.SoundPoolItem, "update", autospec=True) as update:
        pool = mod.SoundPool()
        item = pool.play_3d("a.ogg", 0, 0, 0, 3, 0, 0, 0, True)
    # Patched as a function, the mock binds and sees the item as self.
    assert update.call_args_list == [unittest.mock.call(item, 0, 0, 0, 0, 50)]
    pool_mock = unittest.mock.create_autospec(mod.SoundPool)
    with pytest.raises(TypeError, match="filename"):
        pool_mock.play_3d()


@pytest.mark.parametrize("cls_name", ["SoundPoolItem", "SoundPool"])
def test_every_method_has_a_docstring(mod, cls_name):
    cls = getattr(mod, cls_name)
    missing = [name for name, _ in METHODS[cls_name]
               if not (isinstance(vars(cls)[name].__doc__, str) and vars(cls)[name].__doc__.strip())]
    assert missing == []


@pytest.mark.parametrize("cls_name, name", [
    pytest.param(cls, name, id=cls + "." + name)
    for cls, table in METHODS.items() for name, _ in table])
def test_method_binds_on_instance_access(mod, cls_name, name):
    cls = getattr(mod, cls_name)
    obj = cls()
    bound = getattr(obj, name)
    assert bound.__self__ is obj
    assert bound.__func__ is vars(cls)[name]
    assert bound.__name__ == name
    if name != "__init__":
        assert list(inspect.signature(bound).parameters) == [
            n for n, _ in parse_params(dict(METHODS[cls_name])[name])]


def test_bound_and_unbound_calls_reach_the_same_code(mod):
    item = mod.SoundPoolItem(x=10, is_3d=True)
    assert item.get_total_distance(3, -4, 1) == 12
    assert mod.SoundPoolItem.get_total_distance(item, 3, -4, 1) == 12
    assert mod.SoundPoolItem.get_total_distance(item, listener_x=3, listener_y=-4,
                                                listener_z=1) == 12

    pool = mod.SoundPool()
    assert mod.SoundPool.__init__(pool, 7) is None
    assert pool.max_distance == 7 and pool.pan_step == 20.0
    assert mod.SoundPool.clean_unused(pool) is None


# --- methods reach one another by name on the object -----------------------

class Recorder:
    """Stands in for a method: keeps the arguments of each call and returns
    ``result``."""

    def __init__(self, result=None):
        self.result = result
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.result


def loaded(mod, **keywords):
    item = mod.SoundPoolItem(**keywords)
    item.handle.load("a.ogg", False, False)
    return item


def test_update_reaches_replaced_distance_and_placement(mod, host):
    item = loaded(mod, looping=True)
    item.get_total_distance = far = Recorder(100)
    item.update(1, 2, 3, 4, 50)
    assert far.calls == [((1, 2, 3), {})]
    assert [c[1:3] for c in host.calls("close")] == [("sound1", "close")]

    item = loaded(mod, looping=True)
    item.update_listener_position = place = Recorder()
    item.update(1, 2, 3, 4, 0)
    assert place.calls == [((1, 2, 3, 4), {})]
    assert host.calls("position_sound_custom_3d") == []


def test_update_reaches_overridden_distance_in_a_subclass(mod, host):
    class Far(mod.SoundPoolItem):
        def get_total_distance(self, listener_x, listener_y, listener_z):
            return 10 ** 6

    item = Far(looping=True)
    item.handle.load("a.ogg", False, False)
    item.update(0, 0, 0, 0, 50)
    assert len(host.calls("close")) == 1
    assert item.handle.player is None


def test_reset_and_failed_reload_run_the_constructor_found_on_the_item(mod, host):
    seen = []

    class Counted(mod.SoundPoolItem):
        def __init__(self, **keywords):
            seen.append(keywords)
            super().__init__(**keywords)

    item = Counted(x=5)
    item.reset()
    assert seen == [{"x": 5}, {}]
    assert item.x == 0

    # Replaced on the instance: reset closes, then calls the replacement only.
    item = loaded(mod, x=5)
    item.__init__ = again = Recorder()
    handle = item.handle
    item.reset()
    assert again.calls == [((), {})]
    assert item.handle is handle and item.x == 5
    assert host.calls("close")[-1][1] == host.label(handle)

    # The failed reload of the refresh goes through the same name.
    host.no_source.add("gone.ogg")
    item = mod.SoundPoolItem(filename="gone.ogg", looping=True)
    item.__init__ = again = Recorder()
    item.update(0, 0, 0, 0, 50)
    assert again.calls == [((), {})]
    assert item.looping is True


def pool_forwards():
    s = object()
    cases = [
        ("play_stationary", ("a",), {}, "play_stationary_extended",
         ("a", False, 0, 0, 0, 100), {"persistent": False}, "result"),
        ("play_stationary", ("a", True, True), {}, "play_stationary_extended",
         ("a", True, 0, 0, 0, 100), {"persistent": True}, "result"),
        ("play_1d", ("a", 1, 2, True), {}, "play_extended_1d",
         ("a", 1, 2, 0, 0, True, 0, 0, 0, 100, False), {}, "result"),
        ("play_2d", ("a", 1, 2, 3, 4, True), {"persistent": True}, "play_extended_2d",
         ("a", 1, 2, 3, 4, 0, 0, 0, 0, True, 0, 0, 0, 100, True), {}, "result"),
        ("play_3d", ("a", 1, 2, 3, 4, 5, 6), {}, "play_extended_3d",
         ("a", 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, False, 0, 0, 0, 100, False, False), {},
         "result"),
        ("update_listener_1d", (5,), {}, "update_listener_3d", (5, 0, 0, 0), {}, None),
        ("update_listener_2d", (5, 6), {}, "update_listener_3d", (5, 6, 0, 0), {}, None),
        ("update_sound_1d", (s, 7), {}, "update_sound_3d", (s, 7, 0, 0), {}, "result"),
        ("update_sound_2d", (s, 7, 8), {}, "update_sound_3d", (s, 7, 8, 0), {}, "result"),
        ("update_sound_range_1d", (s, 3, 4), {}, "update_sound_range_3d",
         (s, 3, 4, 0, 0, 0, 0, 0), {}, "result"),
        ("update_sound_range_2d", (s, 1, 2, 3, 4, 45), {}, "update_sound_range_3d",
         (s, 1, 2, 3, 4, 0, 0, 45), {}, "result"),
        ("sound_is_playing", (s,), {}, "sound_is_active", (s,), {}, False),
        ("pause_sound", (s,), {}, "sound_is_active", (s,), {}, False),
    ]
    return [pytest.param(*case, id="%s-%d" % (case[0], i)) for i, case in enumerate(cases)]


@pytest.mark.parametrize("front, args, kwargs, target, expected_args, expected_kwargs, result",
                         pool_forwards())
def test_pool_front_ends_reach_the_method_replaced_on_the_pool(
        mod, host, front, args, kwargs, target, expected_args, expected_kwargs, result):
    pool = mod.SoundPool()
    replacement = Recorder(False if result is False else "result")
    setattr(pool, target, replacement)
    assert getattr(pool, front)(*args, **kwargs) == result
    assert len(replacement.calls) == 1
    got_args, got_kwargs = replacement.calls[0]
    assert got_args == expected_args and got_kwargs == expected_kwargs
    # 0 stays the integer 0 and False the boolean.
    assert [type(a) for a in got_args] == [type(a) for a in expected_args]
    assert host.log == []


def test_pool_front_end_reaches_a_subclass_override(mod, host):
    class Pool(mod.SoundPool):
        def play_extended_1d(self, *args):
            return ("override",) + args

    assert Pool().play_1d("a", 1, 2, False) == (
        "override", "a", 1, 2, 0, 0, False, 0, 0, 0, 100, False)
    assert host.log == []


@pytest.mark.parametrize("cls_name, method", [("SoundPool", "play_3d"), ("SoundPoolItem", "update")])
def test_methods_pickle_and_copy_by_reference(mod, cls_name, method):
    import copy
    import pickle
    func = vars(getattr(mod, cls_name))[method]
    assert pickle.loads(pickle.dumps(func)) is func
    assert copy.deepcopy(func) is func
