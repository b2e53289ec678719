// Where an instance of a class with a managed dict keeps its inline values.
// The interpreter puts a tagged pointer three words before the object, with
// bit 0 set while the values are in use, and clears the bit once the
// attributes move into a dict. The layout is checked once at import.
#pragma once

#include <cstdint>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace sp {

// The instance's inline values array, or null when its attributes have moved
// to a dict. Only for objects whose type has Py_TPFLAGS_MANAGED_DICT. Valid
// until Python code next runs.
[[gnu::always_inline]] inline PyObject* const* inline_values_of(PyObject* o) {
    const std::uintptr_t raw = reinterpret_cast<const std::uintptr_t*>(o)[-3];
    if (!(raw & 1)) return nullptr;
    // A tagged pointer is never all ones; saying so lets a caller's null test
    // fold into the tag test.
    if (raw + 1 == 0) __builtin_unreachable();
    return reinterpret_cast<PyObject* const*>(raw + 1);
}

}  // namespace sp
