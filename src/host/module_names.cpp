#include "host/module_names.hpp"

namespace sp {

Ref lookup_module_name(ModuleState& st, Name name) {
    PyObject* key = st.name(name);
    DictHit& hit = st.caches.module_names[static_cast<int>(name)];
    if (PyObject* cached = hit.find(st.module_dict)) return Ref::share(cached);
    PyObject* found = PyDict_GetItemWithError(st.module_dict, key);
    if (found != nullptr) {
        hit.remember(st.module_dict, found);
    } else {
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
