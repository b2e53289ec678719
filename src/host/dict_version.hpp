// A dictionary's version tag changes on every change to the dictionary, so a
// value found under a recorded version is still the dictionary's (and still
// alive) while the version holds.
#pragma once

#include <cstdint>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace sp {

inline std::uint64_t dict_version(PyObject* dict) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
#pragma GCC diagnostic pop
}

struct DictHit {
    PyObject* dict = nullptr;  // not owned; compared only
    std::uint64_t version = 0;
    PyObject* value = nullptr;  // borrowed from `dict` while the version holds

    PyObject* find(PyObject* d) const { return d == dict && version == dict_version(d) ? value : nullptr; }
    void remember(PyObject* d, PyObject* v) {
        dict = d;
        version = dict_version(d);
        value = v;
    }
};

}  // namespace sp
