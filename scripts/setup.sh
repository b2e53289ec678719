#!/usr/bin/env bash
# Makes .venv with Python 3.12, installs the pinned build and test tools, and
# builds and installs the module into it. Safe to run again: it only rebuilds
# what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/find-python.sh
find_python
VENV="${SOUND_POOL_VENV:-.venv}"
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))'; then
    echo "Creating $VENV with $PYTHON"
    "$PYTHON" -m venv --clear "$VENV"
fi
if ! cmp -s requirements-dev.txt "$VENV/.requirements-installed" 2>/dev/null; then
    "$VENV/bin/python" -m pip install --quiet --disable-pip-version-check -r requirements-dev.txt
    cp requirements-dev.txt "$VENV/.requirements-installed"
fi
"$VENV/bin/python" -m pip install --quiet --disable-pip-version-check --no-build-isolation --no-deps \
    ${SOUND_POOL_PIP_ARGS:-} .
