#!/usr/bin/env bash
# Sets everything up and runs the example scene with the simulated host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec "${SOUND_POOL_VENV:-.venv}/bin/python" examples/scene.py "$@"
