#include "host/attr.hpp"

namespace sp {

Ref get_attr(ModuleState& st, Borrowed obj, Name name) {
    return Ref::checked(PyObject_GetAttr(obj.get(), st.name(name)));
}

void set_attr(ModuleState& st, Borrowed obj, Name name, Borrowed value) {
    check_status(PyObject_SetAttr(obj.get(), st.name(name), value.get()));
}

}  // namespace sp
