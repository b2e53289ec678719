#!/usr/bin/env bash
# Builds the module with AddressSanitizer and UndefinedBehaviorSanitizer into
# .venv-asan and runs the whole test suite against it, with the interpreter's
# allocator switched to malloc so that the sanitizer sees every block.
# Extra arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
SOUND_POOL_VENV=.venv-asan SOUND_POOL_PIP_ARGS="-C build-dir=build/asan -C cmake.build-type=RelWithDebInfo -C cmake.define.SOUND_POOL_SANITIZE=ON" \
    bash scripts/setup.sh
runtime="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)"
# The interpreter itself is not instrumented: leak reports would be its own.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export PYTHONMALLOC=malloc
export SOUND_POOL_SANITIZED=1
LD_PRELOAD="$runtime" exec .venv-asan/bin/python -m pytest -p no:cacheprovider "$@"
