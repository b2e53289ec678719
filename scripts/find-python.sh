# Sourced by the other scripts: sets PYTHON to a Python 3.12 interpreter.
# Looks at $PYTHON, then python3.12 on PATH, then pyenv's installs.
find_python() {
    local candidate
    if [ -n "${PYTHON:-}" ]; then
        # A setting the user made is used or refused, never silently skipped.
        if [ -x "$PYTHON" ] || command -v "$PYTHON" >/dev/null 2>&1; then
            if "$PYTHON" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
                return 0
            fi
            echo "PYTHON is set to $PYTHON, which is not Python 3.12; sound_pool needs Python 3.12." >&2
        else
            echo "PYTHON is set to $PYTHON, which is not a program that can be run." >&2
        fi
        echo "Set PYTHON to a Python 3.12 interpreter, or unset it to let the scripts look for one." >&2
        return 1
    fi
    for candidate in "$(command -v python3.12 2>/dev/null)" \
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
