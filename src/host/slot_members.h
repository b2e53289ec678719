/* Attributes declared in a class's __slots__: the member descriptor the
 * interpreter made for one keeps its value at a fixed offset in every
 * instance, where it can be read and written without the descriptor call.
 * Written in C beside the other readers of the interpreter's storage. */
#ifndef SOUND_POOL_SLOT_MEMBERS_H
#define SOUND_POOL_SLOT_MEMBERS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The offset of the value that `descr`, found in the MRO of `type`, reads
 * and writes on instances of `type`, when it is a plain __slots__ member
 * (an object member, neither read-only nor audited, of a class `type`
 * derives from); else -1. Sets no error. */
Py_ssize_t sp_slot_offset(PyObject* descr, PyTypeObject* type);

/* The value in the slot at `offset` (borrowed), or NULL while it is unset. */
static inline PyObject* sp_slot_value(PyObject* obj, Py_ssize_t offset) {
    return *(PyObject**)((char*)obj + offset);
}

/* Stores `value` in the slot at `offset`, taking over the caller's reference,
 * as the member descriptor stores it: the new value is in place before the
 * old one is released, which may run Python code. */
void sp_take_slot(PyObject* obj, Py_ssize_t offset, PyObject* value);

#ifdef __cplusplus
}
#endif

#endif
