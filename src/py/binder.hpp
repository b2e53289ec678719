// The argument binder: fills one slot per parameter from a vectorcall's
// positional arguments and keyword names, with the interpreter's messages
// for every way a call can be wrong.
#pragma once

#include "py/function.hpp"

namespace sp {

// The defaults a call binds with, read as the interpreter reads a
// function's: once, after the keywords are matched (a keyword's __eq__ may
// replace __defaults__). The call holds the tuple, since the body may replace
// it too while what it was given stays in use.
struct CallDefaults {
    void take(const Function& f);

    Ref tuple;             // empty when the method has no defaults
    Py_ssize_t offset = 0; // parameter i takes tuple[i - offset]
    Py_ssize_t first = 0;  // index of the first parameter with a default
};

inline void CallDefaults::take(const Function& f) {
    const Py_ssize_t nparams = f.method->nparams;
    // A tuple longer than the parameter list covers them all with its last
    // items, as a Python function's does.
    if (f.defaults != nullptr && PyTuple_GET_SIZE(f.defaults) > 0) {
        tuple = Ref::share(f.defaults);
        offset = nparams - PyTuple_GET_SIZE(f.defaults);
    } else {
        offset = nparams;
    }
    first = offset > 0 ? offset : 0;
}

// Fills out[0 .. nparams) (borrowed) or raises TypeError. For a method that
// takes **kwargs, the keywords are left for the body in `args`.
void bind_arguments(const Function& f, CallDefaults& defaults, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** out, Args& bound);

}  // namespace sp
