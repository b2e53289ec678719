// Memory hints for walks over many instances. A pool of thousands of items
// outgrows the core's own cache, and each visit then waits on memory for the
// item's header, its storage pointer and its values, one after the other.
// Asking for the next entries' memory a few steps ahead lets those waits
// overlap the work on the current entry. Hints only: nothing read here is
// used for a result, and a prefetch never faults.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "host/inline_values.hpp"

namespace sp {

// The instance's inline values array, or null when its class keeps no such
// storage or the instance's attributes have moved to a dict. Reads only the
// object's own memory.
[[gnu::always_inline]] inline const char* inline_storage_of(PyObject* o) {
    if (!(Py_TYPE(o)->tp_flags & Py_TPFLAGS_MANAGED_DICT)) return nullptr;
    return reinterpret_cast<const char*>(inline_values_of(o));
}

// Before entry `i` of `list` is visited: the header and pre-header of the
// entry three ahead, and the values of the entry two ahead, whose header the
// previous step asked for. The length is read here, after the walk took entry
// `i`: letting go of the entry before it may have run a __del__ that changed
// the list. Runs no Python code itself, so the entries it reads through are
// the list's, alive, while it reads.
[[gnu::always_inline]] inline void prefetch_list_entries(PyObject* list, Py_ssize_t i) {
    const Py_ssize_t size = PyList_GET_SIZE(list);
    if (i + 3 < size) {
        const char* p = reinterpret_cast<const char*>(PyList_GET_ITEM(list, i + 3));
        __builtin_prefetch(p - 32);
        __builtin_prefetch(p);
    }
    if (i + 2 < size) {
        if (const char* values = inline_storage_of(PyList_GET_ITEM(list, i + 2))) {
            __builtin_prefetch(values);
            __builtin_prefetch(values + 64);
            __builtin_prefetch(values + 128);
        }
    }
}

}  // namespace sp
