#include "host/import_statement.hpp"

namespace sp {
namespace {

// Null (and no error) when the attribute is missing, as the interpreter's own
// optional look-up gives it.
Ref optional_attr(Borrowed obj, PyObject* name) {
    PyObject* value = nullptr;
    check_status(_PyObject_LookupAttr(obj.get(), name, &value));
    return Ref::steal(value);
}

Ref import_name(ModuleState& st, Name name, Borrowed fromlist) {
    PyObject* import_func = PyDict_GetItemWithError(st.builtins.get(), st.name(Name::dunder_import));  // borrowed
    if (import_func == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "__import__ not found");
        throw PyError();
    }
    // Held for the call: the hook may rebind builtins.__import__.
    Ref held = Ref::share(import_func);
    PyObject* args[] = {st.name(name), st.module_dict, st.module_dict, fromlist.get(), st.int_0.get()};
    return Ref::checked(PyObject_Vectorcall(held.get(), args, 5, nullptr));
}

// The interpreter's own reading of a star import: `__all__` walked by index
// until IndexError, or else the keys of `__dict__` without the private ones.
void bind_public_names(ModuleState& st, Borrowed from) {
    Ref all = optional_attr(from, st.name(Name::dunder_all));
    const bool from_all = static_cast<bool>(all);
    if (!from_all) {
        Ref dict = optional_attr(from, st.name(Name::dunder_dict));
        if (!dict) {
            PyErr_SetString(PyExc_ImportError, "from-import-* object has no __dict__ and no __all__");
            throw PyError();
        }
        all = Ref::checked(PyMapping_Keys(dict.get()));
    }
    for (Py_ssize_t i = 0;; ++i) {
        Ref name = Ref::steal(PySequence_GetItem(all.get(), i));
        if (!name) {
            if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw PyError();
            PyErr_Clear();
            return;
        }
        if (!PyUnicode_Check(name.get())) {
            Ref module_name = Ref::checked(PyObject_GetAttr(from.get(), st.name(Name::dunder_name)));
            if (!PyUnicode_Check(module_name.get())) {
                PyErr_Format(PyExc_TypeError, "module __name__ must be a string, not %.100s",
                             Py_TYPE(module_name.get())->tp_name);
            } else {
                PyErr_Format(PyExc_TypeError, "%s in %U.%s must be str, not %.100s", from_all ? "Item" : "Key",
                             module_name.get(), from_all ? "__all__" : "__dict__", Py_TYPE(name.get())->tp_name);
            }
            throw PyError();
        }
        // An empty name reads as its terminating 0 here, as in the interpreter.
        if (!from_all && PyUnicode_READ_CHAR(name.get(), 0) == '_') continue;
        Ref value = Ref::checked(PyObject_GetAttr(from.get(), name.get()));
        check_status(PyDict_SetItem(st.module_dict, name.get(), value.get()));
    }
}

}  // namespace

Ref import_module(ModuleState& st, Name name) { return import_name(st, name, Py_None); }

void import_all_from(ModuleState& st, Name name) {
    Ref fromlist = Ref::checked(PyTuple_Pack(1, st.name(Name::star)));
    bind_public_names(st, import_name(st, name, fromlist));
}

}  // namespace sp
