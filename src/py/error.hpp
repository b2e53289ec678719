// One C++ exception type meaning "a Python exception is already set". Method
// bodies throw it (through the checks below); each entry point from the
// interpreter catches it and returns NULL.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace sp {

struct PyError {};

[[noreturn]] inline void raise_error() { throw PyError(); }

// For C API calls that signal failure with -1.
inline int check_status(int status) {
    if (status < 0) throw PyError();
    return status;
}

inline Py_ssize_t check_size(Py_ssize_t n) {
    if (n < 0) throw PyError();
    return n;
}

// Sets a Python exception from a C++ one that escaped a body; for the entry
// point shims only.
void translate_cpp_exception() noexcept;

}  // namespace sp
