/* Attributes that a class defines as a `property` (the interpreter's own
 * type, not a subclass): the getter or setter a read or write of one calls,
 * taken at the moment of use, since running property.__init__ again on a
 * live property replaces them. Written in C because the property's fields
 * are described only in the interpreter's internal headers. */
#ifndef SOUND_POOL_PROPERTY_ACCESS_H
#define SOUND_POOL_PROPERTY_ACCESS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The property's getter or setter (borrowed), or NULL when it has none, in
 * which case the interpreter's own access reports the error. */
PyObject* sp_property_getter(PyObject* property);
PyObject* sp_property_setter(PyObject* property);

#ifdef __cplusplus
}
#endif

#endif
