#include "host/module_names.hpp"

namespace sp {

Ref lookup_module_name(ModuleState& st, Name name) {
    PyObject* key = st.name(name);
    PyObject* found = PyDict_GetItemWithError(st.module_dict, key);
    if (found == nullptr) {
        if (PyErr_Occurred()) throw PyError();
        found = PyDict_GetItemWithError(st.builtins.get(), key);
        if (found == nullptr) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
            throw PyError();
        }
    }
    // Hold it: a host callback may rebind the name while we use the object.
    return Ref::share(found);
}

}  // namespace sp
