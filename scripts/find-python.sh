# Sourced by the other scripts: sets PYTHON to a Python 3.12 interpreter.
# Looks at $PYTHON, then python3.12 on PATH, then pyenv's installs.
find_python() {
    local candidate
    for candidate in "${PYTHON:-}" "$(command -v python3.12 2>/dev/null)" \
        "$(pyenv prefix 3.12 2>/dev/null)/bin/python3.12" \
        $(ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.12*/bin/python3.12 2>/dev/null | sort -rV); do
        [ -n "$candidate" ] && [ -x "$candidate" ] || continue
        if "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
            PYTHON="$candidate"
            return 0
        fi
    done
    echo "sound_pool needs Python 3.12, and none was found." >&2
    echo "Set PYTHON=/path/to/python3.12, put python3.12 on PATH, or install it with: pyenv install 3.12" >&2
    return 1
}
