#include "host/slot_members.h"

Py_ssize_t sp_slot_offset(PyObject* descr, PyTypeObject* type) {
    if (!Py_IS_TYPE(descr, &PyMemberDescr_Type)) return -1;
    PyMemberDef* member = ((PyMemberDescrObject*)descr)->d_member;
    /* A member of another class's layout raises TypeError on use, and a
       read-only, audited or relative member is the interpreter's to handle. */
    if (member->type != Py_T_OBJECT_EX || member->flags != 0 || member->offset <= 0) return -1;
    if (!PyType_IsSubtype(type, PyDescr_TYPE(descr))) return -1;
    return member->offset;
}

void sp_take_slot(PyObject* obj, Py_ssize_t offset, PyObject* value) {
    PyObject** addr = (PyObject**)((char*)obj + offset);
    PyObject* old = *addr;
    *addr = value;
    Py_XDECREF(old);
}
