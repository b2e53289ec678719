// Inline caches for attribute access. Each entry remembers, for one name, a
// type (by identity and version tag) on which that name has no descriptor and
// no attribute hook, so that a read may go straight to the instance's own
// attribute storage. The entries hold no references: a type that changes or
// dies gets a new version tag, which no entry matches.
#pragma once

#include "names.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace sp {

struct AttrCacheEntry {
    PyTypeObject* type = nullptr;
    unsigned int version = 0;
    PyObject* descr = nullptr;  // borrowed: kept alive by the type's MRO
};

struct AttrCaches {
    AttrCacheEntry entries[kNameCount];
};

}  // namespace sp
