// Attribute access and calls on any object (items, pools, host objects),
// always a fresh read at the moment of use.
#pragma once

#include "module_state.hpp"
#include "py/ref.hpp"

namespace sp {

Ref get_attr(ModuleState& st, Borrowed obj, Name name);
void set_attr(ModuleState& st, Borrowed obj, Name name, Borrowed value);

// obj.name(args...)
template <typename... A>
Ref call_method(ModuleState& st, Borrowed obj, Name name, A... args) {
    PyObject* argv[] = {nullptr, obj.get(), Borrowed(args).get()...};
    return Ref::checked(PyObject_VectorcallMethod(st.name(name), argv + 1,
                                                  (sizeof...(A) + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// callable(args...)
template <typename... A>
Ref call(Borrowed callable, A... args) {
    PyObject* argv[] = {nullptr, Borrowed(args).get()...};
    return Ref::checked(
        PyObject_Vectorcall(callable.get(), argv + 1, sizeof...(A) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// callable(*argv) with argv of n borrowed objects; argv[-1] must be writable.
inline Ref call_vector(Borrowed callable, PyObject** argv, size_t n) {
    return Ref::checked(PyObject_Vectorcall(callable.get(), argv, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

}  // namespace sp
