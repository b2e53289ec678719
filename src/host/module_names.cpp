#include "host/module_names.hpp"

namespace sp {
namespace {

void raise_name_error(ModuleState& st, PyObject* key) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
    // The interpreter's own look-up names the missing name on the exception,
    // which the printed traceback uses for its suggestions. A failure here
    // leaves the NameError as it is.
    Ref raised = Ref::steal(PyErr_GetRaisedException());
    if (PyObject_SetAttr(raised.get(), st.name(Name::name_attr), key) < 0) PyErr_Clear();
    PyErr_SetRaisedException(raised.release());
}

}  // namespace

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
            if (!PyErr_Occurred()) raise_name_error(st, key);
            throw PyError();
        }
    }
    // Hold it: a host callback may rebind the name while we use the object.
    return Ref::share(found);
}

}  // namespace sp
