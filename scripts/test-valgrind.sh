#!/usr/bin/env bash
# Runs a smaller set of the tests under valgrind's memcheck, against the
# compiled module in .venv, or in $SOUND_POOL_VENV (run scripts/setup.sh first, or scripts/test.sh).
# Reports invalid reads and writes and uses of uninitialised memory in the
# module; the interpreter's own allocations are not checked for leaks here
# (tests/test_leaks.py does that). Extra arguments replace the default tests.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${SOUND_POOL_VENV:-.venv}"
[ -x "$VENV/bin/python" ] || bash scripts/setup.sh
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(tests/test_item.py tests/test_pool_container.py)
export PYTHONMALLOC=malloc SOUND_POOL_IMPLS=compiled
exec valgrind --tool=memcheck --error-exitcode=99 --errors-for-leak-kinds=none --leak-check=no \
    --track-origins=yes --suppressions=scripts/valgrind-python.supp \
    "$VENV/bin/python" -m pytest -p no:cacheprovider "${tests[@]}"
