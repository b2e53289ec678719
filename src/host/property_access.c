/* Reads a property's accessors straight from its struct; the define must come first, since the
   internal header refuses to compile without it. */
#define Py_BUILD_CORE 1
#include "host/property_access.h"

#include "internal/pycore_descrobject.h"

#if PY_VERSION_HEX < 0x030C0000 || PY_VERSION_HEX >= 0x030D0000
#error "the property layout read here is that of CPython 3.12"
#endif

/* The cast is unchecked, so callers must pass a real property, and hold the result before running
   code that could replace it. */
PyObject* sp_property_getter(PyObject* property) { return ((_PyPropertyObject*)property)->prop_get; }

PyObject* sp_property_setter(PyObject* property) { return ((_PyPropertyObject*)property)->prop_set; }
