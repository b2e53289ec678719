"""Shared fixtures: both implementations of the module, and the simulated host.

Every behaviour test takes the ``mod`` fixture and runs once against the
compiled extension and once against the pure-Python twin in ``tests/twin``.
``SOUND_POOL_IMPLS`` (comma separated: ``compiled``, ``twin``) narrows the set.
"""
import importlib
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIMHOST = os.path.join(ROOT, "simhost")
TWIN = os.path.join(ROOT, "tests", "twin")
for path in (TWIN, SIMHOST):
    if path not in sys.path:
        sys.path.insert(0, path)

import _simhost  # noqa: E402

IMPLS = [name for name in os.environ.get("SOUND_POOL_IMPLS", "compiled,twin").split(",") if name]
MODULE_NAMES = {"compiled": "sound_pool", "twin": "sound_pool_twin"}


def load_impl(kind):
    return importlib.import_module(MODULE_NAMES[kind])


@pytest.fixture
def host():
    _simhost.reset()
    yield _simhost
    _simhost.reset()


def _restoring(module):
    saved = dict(vars(module))

    def restore():
        current = vars(module)
        for name in list(current):
            if name not in saved:
                del current[name]
        current.update(saved)

    return restore


@pytest.fixture(params=IMPLS)
def mod(request, host):
    """The module under test; its namespace is restored after the test."""
    module = load_impl(request.param)
    restore = _restoring(module)
    yield module
    restore()


@pytest.fixture
def compiled(host):
    """The compiled module alone, for what only it must match exactly."""
    if "compiled" not in IMPLS:
        pytest.skip("compiled module not selected")
    module = load_impl("compiled")
    restore = _restoring(module)
    yield module
    restore()
