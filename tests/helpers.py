"""Small helpers shared by the behaviour tests: views of the host log, a call
recorder for methods replaced on an instance, ready-made pool states, and a
child interpreter for runs that may crash."""
import importlib
import os
import subprocess
import sys


def host_module(name):
    """One of the simulated host modules (``globals``, ``sound``, ...)."""
    return importlib.import_module(name)


def clear_log(host):
    """Forget everything logged so far (the list is cleared in place)."""
    del host.log[:]


def trace(host):
    """The log without the ``"new"`` entries."""
    return [entry for entry in host.log if entry[0] != "new"]


def sets(host, label):
    """``(attr, value)`` of every logged write on the host object ``label``."""
    return [(entry[2], entry[3]) for entry in host.log
            if entry[0] == "set" and entry[1] == label]


def calls_on(host, label, *members):
    """``(member, args)`` of the calls on ``label``, optionally of some members only."""
    return [(entry[2], entry[3]) for entry in host.log
            if entry[0] == "call" and entry[1] == label
            and (not members or entry[2] in members)]


def args_of(host, member):
    """The argument tuples of every call of ``member``, in order."""
    return [entry[3] for entry in host.calls(member)]


def starts(host):
    """``(label, member)`` of every play, play_looped and stop call, in order."""
    return [(entry[1], entry[2]) for entry in host.log
            if entry[0] == "call" and entry[2] in ("play", "play_looped", "stop")]


class Recorder:
    """Stands in for a method: records every call and returns ``result``.

    ``action``, when given, is called with the call's arguments after they
    are recorded and before ``result`` is returned."""

    def __init__(self, result=None, action=None):
        self.result = result
        self.action = action
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        if self.action is not None:
            self.action(*args, **kwargs)
        return self.result


def finished_item(pool, host, name="done.ogg"):
    """A one-shot stationary item in ``pool`` whose sound has ended.

    The clock is moved on past its length, so sounds played afterwards are
    still audible while this one is silent."""
    item = pool.play_stationary(name)
    assert item in pool.items
    host.tick(host.lengths.get(name, 1.0) + 5.0)
    return item


TESTS_DIR = os.path.dirname(os.path.abspath(__file__))


def run_child(script, *args):
    """Runs `script` in a child interpreter that imports the simulated host
    and the twin, so that a crash fails the calling test alone."""
    env = dict(os.environ)
    paths = [os.path.join(os.path.dirname(TESTS_DIR), "simhost"), os.path.join(TESTS_DIR, "twin")]
    env["PYTHONPATH"] = os.pathsep.join(paths + [p for p in [env.get("PYTHONPATH")] if p])
    return subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True,
                          timeout=120, env=env)
