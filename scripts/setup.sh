#!/usr/bin/env bash
# Makes .venv with Python 3.12, installs the pinned build and test tools, and
# builds and installs the module into it. Safe to run again: it only rebuilds
# what changed. Its own messages go to stderr, so that what the scripts that
# call it print on stdout stays theirs alone.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/find-python.sh
find_python
VENV="${SOUND_POOL_VENV:-.venv}"
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))'; then
    echo "Creating the virtual environment $VENV with $PYTHON." >&2
    if ! "$PYTHON" -m venv --clear "$VENV" >&2; then
        echo "Could not create $VENV. On Debian and Ubuntu, install the package python3.12-venv." >&2
        exit 1
    fi
fi
if ! cmp -s requirements-dev.txt "$VENV/.requirements-installed" 2>/dev/null; then
    echo "Installing the pinned build and test tools from PyPI into $VENV; this needs internet access." >&2
    if ! "$VENV/bin/python" -m pip install --quiet --disable-pip-version-check -r requirements-dev.txt >&2; then
        echo "Installing the tools failed. Check that this machine can reach PyPI (pypi.org); the tools are listed in requirements-dev.txt." >&2
        exit 1
    fi
    cp requirements-dev.txt "$VENV/.requirements-installed"
fi
echo "Building and installing sound_pool into $VENV; the first build takes about a minute." >&2
if ! "$VENV/bin/python" -m pip install --quiet --disable-pip-version-check --no-build-isolation --no-deps \
    ${SOUND_POOL_PIP_ARGS:-} . >&2; then
    echo "Building sound_pool failed. It needs g++ with C++20 support and the Python 3.12 headers; see the README's section on what the scripts need." >&2
    exit 1
fi
