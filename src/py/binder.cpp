#include "py/binder.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "module_state.hpp"

namespace sp {
namespace {

[[noreturn]] void raise_count(const Function& f, const CallDefaults& defaults, Py_ssize_t given) {
    const MethodDef& method = *f.method;
    const Py_ssize_t nmax = method.nparams;
    const Py_ssize_t nmin = defaults.first;
    const bool exact = nmin == nmax;
    Py_ssize_t expected;
    const char* more_or_less;
    if (given < nmin) {
        expected = nmin;
        more_or_less = "at least";
    } else {
        expected = nmax;
        more_or_less = "at most";
    }
    if (exact) more_or_less = "exactly";
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", method.name,
                 more_or_less, expected, expected == 1 ? "" : "s", given);
    throw PyError();
}

// Whether keyword `key` names parameter `param` (an exact str), compared as
// the interpreter compares keyword names: a str subclass's own __eq__ has
// the say, and what it raises propagates.
bool same_name(PyObject* param, PyObject* key) {
    if (param == key) return true;
    if (!PyUnicode_Check(key)) return false;
    if (PyUnicode_CheckExact(key)) return PyUnicode_Compare(param, key) == 0;
    return check_status(PyObject_RichCompareBool(key, param, Py_EQ)) != 0;
}

// False when `key` is surely not `param`: both exact str whose known hashes
// differ. Keys that are not interned (a `**mapping` read from a file) meet
// every parameter, and a mapping's keys carry their hash already.
inline bool may_be_same(PyObject* param, PyObject* key) {
    if (!PyUnicode_CheckExact(key)) return true;
    const Py_hash_t key_hash = reinterpret_cast<PyASCIIObject*>(key)->hash;
    const Py_hash_t param_hash = reinterpret_cast<PyASCIIObject*>(param)->hash;
    return key_hash == -1 || param_hash == -1 || key_hash == param_hash;
}

// Index of keyword `key` among the parameters, or -1.
int param_index(const Function& f, PyObject* key) {
    const MethodDef& method = *f.method;
    for (int i = 0; i < method.nparams; ++i) {
        if (f.state->name(method.params[i].name) == key) return i;
    }
    for (int i = 0; i < method.nparams; ++i) {
        PyObject* param = f.state->name(method.params[i].name);
        if (may_be_same(param, key) && same_name(param, key)) return i;
    }
    return -1;
}

// Every keyword must name a parameter that came neither by position nor by an
// earlier keyword (two str subclasses can both equal one name). `param_of_key`
// holds what each keyword was found to name when it was bound.
void check_keywords(const Function& f, Py_ssize_t nargs, PyObject* const* keys, Py_ssize_t nkw,
                    const std::int8_t* param_of_key) {
    static_assert(kMaxParams <= 64, "one bit per parameter");
    std::uint64_t claimed = 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = keys[k];
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", f.method->name);
            throw PyError();
        }
        const int i = param_of_key[k];
        if (i >= nargs && !(claimed & (std::uint64_t{1} << i))) {
            claimed |= std::uint64_t{1} << i;
            continue;
        }
        if (i >= 0) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", f.method->name, key);
            throw PyError();
        }
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", f.method->name, key);
        throw PyError();
    }
}

}  // namespace

void bind_arguments(const Function& f, CallDefaults& defaults, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** out, Args& bound) {
    const MethodDef& method = *f.method;
    const int nparams = method.nparams;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    if (nargs > nparams) {
        defaults.take(f);
        raise_count(f, defaults, nargs);
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    bound.v = out;
    if (nkw == 0) {
        defaults.take(f);
        if (nargs < defaults.first) raise_count(f, defaults, nargs);
        for (int i = static_cast<int>(nargs); i < nparams; ++i) {
            out[i] = PyTuple_GET_ITEM(defaults.tuple.get(), i - defaults.offset);
        }
        return;
    }
    PyObject* const* keys = &PyTuple_GET_ITEM(kwnames, 0);
    PyObject* const* values = args + nargs;
    if (method.var_keywords) {
        // self by position only; every keyword, whatever its name, is the body's.
        defaults.take(f);
        if (nargs < defaults.first) raise_count(f, defaults, nargs);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            if (!PyUnicode_Check(keys[k])) {
                PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", method.name);
                throw PyError();
            }
        }
        bound.kw_names = keys;
        bound.kw_values = values;
        bound.kw_count = nkw;
        return;
    }
    // Each keyword names the first parameter it equals (identity first), as
    // the interpreter binds keywords, so that a str subclass equal to several
    // names fills one of them. The first keyword for a parameter that no
    // position filled gives its value; the rest are errors, reported once
    // the missing arguments have been.
    static_assert(kMaxParams <= INT8_MAX, "a parameter index fits in int8_t");
    std::int8_t few[kMaxParams];
    std::unique_ptr<std::int8_t[]> many;
    std::int8_t* param_of_key = few;
    if (nkw > kMaxParams) {
        many = std::make_unique<std::int8_t[]>(static_cast<std::size_t>(nkw));
        param_of_key = many.get();
    }
    for (int i = static_cast<int>(nargs); i < nparams; ++i) out[i] = nullptr;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        const int i = param_index(f, keys[k]);
        param_of_key[k] = static_cast<std::int8_t>(i);
        if (i >= nargs && out[i] == nullptr) out[i] = values[k];
    }
    defaults.take(f);
    for (int i = static_cast<int>(nargs); i < nparams; ++i) {
        if (out[i] != nullptr) continue;
        if (i < defaults.first) raise_count(f, defaults, i);
        out[i] = PyTuple_GET_ITEM(defaults.tuple.get(), i - defaults.offset);
    }
    check_keywords(f, nargs, keys, nkw, param_of_key);
}

}  // namespace sp
