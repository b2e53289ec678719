// Per-class layout tables for instance views (see instance_view.hpp).
#pragma once

#include <cstdint>

#include "names.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace sp {

// Which of the module's names a class's instances hold where, by entry of
// the class's shared keys (-1: not readable from the instance directly).
// Entries are worked out on first use: a class whose attributes change often
// (a counter kept on the class) gets a new version each time, and a view
// reads only a handful of names.
inline constexpr std::int16_t kUnresolved = INT16_MIN;

struct TypeLayout {
    PyTypeObject* type = nullptr;  // compared only
    unsigned int version = 0;
    void* keys = nullptr;  // the type's shared keys, compared only
    Py_ssize_t nentries = 0;
    bool usable = false;  // instances of the type are read through the index
    bool generic_setattr = false;  // and written through it
    std::int16_t index[kNameCount];
};

struct TypeLayouts {
    // Items and pools, and a game's own subclasses of both: a pool may hold
    // items of several classes, met in turn by every walk.
    static constexpr int kSlots = 8;
    TypeLayout slots[kSlots];
    unsigned int next = 0;
};

}  // namespace sp
