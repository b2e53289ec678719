#!/usr/bin/env bash
# Sets everything up and runs the frame-time benchmark of the compiled module
# against the pure-Python twin. Extra arguments (--quick, --scenario NAME) go
# to the benchmark. It is a report: it exits with status 0 whatever it finds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec "${SOUND_POOL_VENV:-.venv}/bin/python" benchmarks/bench_frame.py "$@"
