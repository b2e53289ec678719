#!/usr/bin/env bash
# Sets everything up and runs the test suite against the compiled module and
# the pure-Python twin. Extra arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec "${SOUND_POOL_VENV:-.venv}/bin/python" -m pytest "$@"
