"""What importing the module does: the names it binds, the host modules it
needs, and that it touches nothing in them while it loads.

Every scenario runs in a fresh interpreter with its own small host modules in
a temporary folder placed first on ``sys.path``, so that it depends neither on
the simulated host nor on what earlier tests imported.
"""
import os
import subprocess
import sys
import textwrap

import pytest

from helpers import run_child

HERE = os.path.dirname(os.path.abspath(__file__))
TWIN_DIR = os.path.join(HERE, "twin")
SIMHOST_DIR = os.path.join(os.path.dirname(HERE), "simhost")

# Host modules that record, in ``_rec.events``, every call made into them and
# every attribute read from ``sound``, ``sound_positioning`` and ``globals``.
RECORDER = '''
import types
events = []

class RecordingModule(types.ModuleType):
    def __getattribute__(self, name):
        if not name.startswith("__"):
            events.append(("get", types.ModuleType.__getattribute__(self, "__name__"), name))
        return types.ModuleType.__getattribute__(self, name)

def record(where):
    events.append(("call", where))
'''

SOUND = '''
import sys, _rec

class sound:
    def __init__(self):
        _rec.record("sound.sound")
        self.player = None

sys.modules[__name__].__class__ = _rec.RecordingModule
'''

SOUND_POSITIONING = '''
import sys, _rec

def position_sound_custom_3d(*args):
    _rec.record("position_sound_custom_3d")

sys.modules[__name__].__class__ = _rec.RecordingModule
'''

GLOBALS = '''
import sys, _rec

class _Me:
    x = y = z = 0

me = _Me()
aim = 0

def get_reverb_at(x, y, z):
    _rec.record("get_reverb_at")

def get_echo_at(x, y, z):
    _rec.record("get_echo_at")

def get_eaxreverb_at(x, y, z):
    _rec.record("get_eaxreverb_at")

sys.modules[__name__].__class__ = _rec.RecordingModule
'''

OAL_BODY = '''
import _rec

class EFXslot:
    def __init__(self):
        _rec.record("EFXslot")
    def set_effect(self, effect):
        _rec.record("set_effect")

class reverb:
    def __init__(self):
        _rec.record("reverb")

class echo:
    def __init__(self):
        _rec.record("echo")

class EAXreverb:
    def __init__(self):
        _rec.record("EAXreverb")
'''

OAL = OAL_BODY + '''
__all__ = ["EFXslot", "reverb", "echo", "EAXreverb"]
'''

HOSTS = {
    "_rec": RECORDER,
    "sound": SOUND,
    "sound_positioning": SOUND_POSITIONING,
    "globals": GLOBALS,
    "oal": OAL,
}

# What every scenario script starts with: the module's name, the folder of
# the host modules, and small helpers.
PRELUDE = '''
import importlib, os, sys, types
PRELOADED = set(sys.modules)
MOD = {name!r}
HOSTDIR = {hostdir!r}
sys.path[:0] = [HOSTDIR, {impl_dir!r}]

INTERPRETER_ATTRS = {{"__name__", "__doc__", "__package__", "__loader__",
                      "__spec__", "__file__", "__cached__", "__builtins__"}}

def own_names(module):
    """The names a module bound beside the interpreter's module attributes."""
    names = set(vars(module))
    dunders = {{n for n in names if n.startswith("__") and n.endswith("__")}}
    assert dunders <= INTERPRETER_ATTRS, dunders - INTERPRETER_ATTRS
    assert {{"__name__", "__doc__", "__package__", "__loader__", "__spec__"}} <= dunders
    return names - dunders

def write_host(name, text):
    with open(os.path.join(HOSTDIR, name + ".py"), "w") as f:
        f.write(text)
    importlib.invalidate_caches()
'''


@pytest.fixture
def run(mod, tmp_path):
    """Run a scenario script in a fresh interpreter; the script fails the
    test by raising. Returns a callable taking the script and, as keywords,
    host module sources that replace those of ``HOSTS`` (None leaves that
    module out)."""
    name = mod.__name__
    if name == "sound_pool_twin":
        impl_dir = TWIN_DIR
    else:
        impl_dir = os.path.dirname(os.path.abspath(mod.__file__))
    assert os.path.abspath(impl_dir) != SIMHOST_DIR

    def runner(script, **overrides):
        hosts = dict(HOSTS, **overrides)
        hostdir = tmp_path / "hosts"
        hostdir.mkdir(exist_ok=True)
        for host_name, text in hosts.items():
            if text is not None:
                (hostdir / (host_name + ".py")).write_text(text)
        body = PRELUDE.format(name=name, hostdir=str(hostdir), impl_dir=impl_dir)
        body += textwrap.dedent(script)
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        proc = subprocess.run(
            [sys.executable, "-B", "-c", body], cwd=str(tmp_path), env=env,
            capture_output=True, text=True, timeout=120)
        assert proc.returncode == 0, proc.stderr
        return proc.stdout

    return runner


def test_all_hosts_present_binds_exactly_the_documented_names(run):
    run('''
        m = importlib.import_module(MOD)
        import _rec, oal
        # Nothing in the host is touched while the module loads.
        assert _rec.events == [], _rec.events

        expected = {"sound", "sound_positioning", "traceback", "g",
                    "SoundPoolItem", "SoundPool"} | set(oal.__all__)
        assert own_names(m) == expected, own_names(m) ^ expected
        assert "globals" not in vars(m)

        assert m.sound is sys.modules["sound"]
        assert m.sound_positioning is sys.modules["sound_positioning"]
        assert m.traceback is sys.modules["traceback"]
        assert m.g is sys.modules["globals"]
        for public in oal.__all__:
            assert getattr(m, public) is getattr(oal, public), public
        for cls in (m.SoundPoolItem, m.SoundPool):
            assert type(cls) is type
            assert cls.__mro__ == (cls, object)

        # The recorder does see the host once a method runs.
        m.SoundPoolItem()
        assert ("call", "sound.sound") in _rec.events, _rec.events
    ''')


@pytest.mark.parametrize("oal_source, bound, not_bound", [
    pytest.param(
        OAL_BODY + '__all__ = ["EFXslot", "reverb", "echo", "EAXreverb", "_listed"]\n'
        '_listed = 1\nnot_listed = 2\n',
        {"EFXslot", "reverb", "echo", "EAXreverb", "_listed"},
        {"not_listed"},
        id="with-__all__"),
    pytest.param(
        OAL_BODY + 'import math\n_hidden = 1\n__secret__ = 2\nextra = 3\n',
        {"EFXslot", "reverb", "echo", "EAXreverb", "extra", "math"},
        {"_hidden", "__secret__", "_rec"},
        id="without-__all__"),
])
def test_public_names_of_oal(run, oal_source, bound, not_bound):
    run('''
        m = importlib.import_module(MOD)
        import oal
        if hasattr(oal, "__all__"):
            public = set(oal.__all__)
        else:
            public = {n for n in vars(oal) if not n.startswith("_")}
        assert public == BOUND, public
        assert own_names(m) == {"sound", "sound_positioning", "traceback", "g",
                                "SoundPoolItem", "SoundPool"} | BOUND
        for name in BOUND:
            assert getattr(m, name) is getattr(oal, name), name
        for name in NOT_BOUND:
            assert name not in vars(m), name
    '''.replace("NOT_BOUND", repr(not_bound)).replace("BOUND", repr(bound)),
        oal=oal_source)


@pytest.mark.parametrize("missing, imported_before, not_imported", [
    ("sound", [], ["sound_positioning", "oal", "globals"]),
    ("sound_positioning", ["sound"], ["oal", "globals"]),
    ("oal", ["sound", "sound_positioning", "traceback"], ["globals"]),
    ("globals", ["sound", "sound_positioning", "traceback", "oal"], []),
])
def test_missing_host_module_fails_after_the_earlier_imports(run, missing, imported_before,
                                                              not_imported):
    run('''
        try:
            importlib.import_module(MOD)
        except ModuleNotFoundError as exc:
            assert exc.name == MISSING, exc.name
        else:
            raise AssertionError("import succeeded without " + MISSING)
        assert MOD not in sys.modules
        for name in BEFORE:
            assert name in sys.modules and name not in PRELOADED, name
        for name in AFTER:
            assert name not in sys.modules, name
    '''.replace("MISSING", repr(missing)).replace("BEFORE", repr(imported_before))
       .replace("AFTER", repr(not_imported)),
        **{missing: None})


def test_error_raised_by_a_host_module_propagates_unchanged(run):
    run('''
        try:
            importlib.import_module(MOD)
        except ZeroDivisionError as exc:
            assert str(exc) == "broken host", exc
        else:
            raise AssertionError("import succeeded")
        assert MOD not in sys.modules
    ''', sound_positioning='raise ZeroDivisionError("broken host")\n')


def test_failed_import_succeeds_once_the_module_appears(run):
    run('''
        try:
            importlib.import_module(MOD)
        except ModuleNotFoundError:
            pass
        else:
            raise AssertionError("import succeeded without oal")
        first_sound = sys.modules["sound"]
        write_host("oal", OAL_TEXT)
        m = importlib.import_module(MOD)
        import oal
        assert m.EFXslot is oal.EFXslot
        assert m.sound is first_sound
        assert m.g is sys.modules["globals"]
        assert isinstance(m.SoundPoolItem().handle, first_sound.sound)
    '''.replace("OAL_TEXT", repr(OAL)), oal=None)


def test_oal_names_replace_host_modules_but_not_later_bindings(run):
    source = OAL + textwrap.dedent('''
        __all__ += ["sound", "sound_positioning", "traceback", "g",
                    "SoundPoolItem", "SoundPool"]
        sound = "oal sound"
        sound_positioning = "oal positioning"
        traceback = "oal traceback"
        g = "oal g"
        SoundPoolItem = "oal item"
        SoundPool = "oal pool"
    ''')
    run('''
        m = importlib.import_module(MOD)
        assert m.sound == "oal sound"
        assert m.sound_positioning == "oal positioning"
        assert m.traceback == "oal traceback"
        assert m.g is sys.modules["globals"]
        assert isinstance(m.SoundPoolItem, type) and m.SoundPoolItem.__name__ == "SoundPoolItem"
        assert isinstance(m.SoundPool, type) and m.SoundPool.__name__ == "SoundPool"
    ''', oal=source)


def test_reimport_binds_the_host_modules_present_then(run):
    run('''
        m1 = importlib.import_module(MOD)
        hosts = ("sound", "sound_positioning", "oal", "globals")
        old = {name: sys.modules[name] for name in hosts}
        for name in hosts:
            del sys.modules[name]
        del sys.modules[MOD]
        m2 = importlib.import_module(MOD)
        new = {name: sys.modules[name] for name in hosts}

        assert m2 is not m1
        for name in hosts:
            assert new[name] is not old[name], name
        assert m2.sound is new["sound"]
        assert m2.sound_positioning is new["sound_positioning"]
        assert m2.g is new["globals"]
        assert m2.EFXslot is new["oal"].EFXslot
        assert m2.SoundPool is not m1.SoundPool
        assert m2.SoundPoolItem is not m1.SoundPoolItem

        # The first module object keeps its own bindings, and each one's
        # items are made by the host module it binds.
        assert m1.sound is old["sound"] and m1.g is old["globals"]
        assert type(m2.SoundPoolItem().handle) is new["sound"].sound
        assert type(m1.SoundPoolItem().handle) is old["sound"].sound
    ''')


def test_host_modules_come_from_the_import_hook(run):
    # An import hook sees what an import statement at the top of the module
    # would pass, and its answer is what gets bound, even when sys.modules
    # holds something else or nothing.
    run('''
        import builtins
        real_import = builtins.__import__
        calls = []
        stand_ins = {}

        def hook(name, globals=None, locals=None, fromlist=(), level=0):
            module = real_import(name, globals, locals, fromlist, level)
            if globals is not None and globals.get("__name__") == MOD:
                assert locals is globals
                calls.append((name, fromlist, level))
                if name in ("sound", "globals"):
                    stand_ins[name] = types.ModuleType(name)
                    return stand_ins[name]
            return module

        builtins.__import__ = hook
        try:
            m = importlib.import_module(MOD)
        finally:
            builtins.__import__ = real_import
        assert calls == [("sound", None, 0), ("sound_positioning", None, 0), ("traceback", None, 0),
                         ("oal", ("*",), 0), ("globals", None, 0)], calls
        assert m.sound is stand_ins["sound"] and m.sound is not sys.modules["sound"]
        assert m.g is stand_ins["globals"]
        assert m.sound_positioning is sys.modules["sound_positioning"]
    ''')


# oal modules whose public names cannot be read as a star import reads them;
# each must fail the import with the interpreter's own error.
OAL_STAR_FAILURES = [
    pytest.param('__all__ = {"EFXslot"}\n', TypeError, "'set' object does not support indexing",
                 id="__all__-a-set"),
    pytest.param('__all__ = (n for n in ["EFXslot"])\n', TypeError,
                 "'generator' object does not support indexing", id="__all__-a-generator"),
    pytest.param('__all__ = ["EFXslot", 3]\n', TypeError, "Item in oal.__all__ must be str, not int",
                 id="__all__-item-not-str"),
    pytest.param('__name__ = "other"\n__all__ = [3]\n', TypeError,
                 "Item in other.__all__ must be str, not int", id="renamed-module"),
    pytest.param('globals()[3] = 0\n', TypeError, "Key in oal.__dict__ must be str, not int",
                 id="__dict__-key-not-str"),
    pytest.param('import sys\nclass Bare:\n    __slots__ = ()\nsys.modules[__name__] = Bare()\n',
                 ImportError, "from-import-* object has no __dict__ and no __all__",
                 id="neither-__dict__-nor-__all__"),
]


@pytest.mark.parametrize("oal_source, error, message", OAL_STAR_FAILURES)
def test_unreadable_public_names_of_oal_fail_the_import(run, oal_source, error, message):
    run('''
        try:
            importlib.import_module(MOD)
        except ERROR as exc:
            assert str(exc) == MESSAGE, str(exc)
        else:
            raise AssertionError("import succeeded")
        assert MOD not in sys.modules
    '''.replace("ERROR", error.__name__).replace("MESSAGE", repr(message)), oal=OAL_BODY + oal_source)


# Each interpreter imports its own module object, with its own classes and
# host bindings; one interpreter ending leaves the others' pools working.
SUBINTERPRETERS = r'''
import importlib, sys
import _xxsubinterpreters as interpreters
name = sys.argv[1]
script = """
import sys
sys.path[:] = %r
import importlib
m = importlib.import_module(%r)
pool = m.SoundPool()
s = pool.play_3d("a.ogg", 0, 0, 0, 1, 1, 0, 0, True)
pool.update_listener_3d(100, 0, 0, 0)
assert s.handle.player is None, "not unloaded when far"
pool.update_listener_3d(1, 1, 0, 0)
assert pool.sound_is_playing(s), "not reloaded when near"
""" % (sys.path, name)
m = importlib.import_module(name)
pool = m.SoundPool()
for isolated in (False, True):
    interpreter = interpreters.create(isolated=isolated)
    interpreters.run_string(interpreter, script)
    interpreters.destroy(interpreter)
assert pool.sound_is_active(pool.play_stationary("b.ogg"))
print("ok")
'''


def test_each_interpreter_has_a_module_of_its_own(mod):
    done = run_child(SUBINTERPRETERS, mod.__name__)
    assert (done.returncode, done.stdout) == (0, "ok\n"), done.stderr[-2000:]
