// The argument binder: fills one slot per parameter from a vectorcall's
// positional arguments and keyword names, with the interpreter's messages
// for every way a call can be wrong.
#pragma once

#include "py/function.hpp"

namespace sp {

// Fills out[0 .. nparams) (borrowed) or raises TypeError. For a method that
// takes **kwargs, the keywords are left for the body in `args`.
void bind_arguments(const Function& f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out, Args& bound);

}  // namespace sp
