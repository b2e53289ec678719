/* Calls of Python functions from the module, entered the way the
 * interpreter enters a Python-to-Python call of plain positional
 * parameters, each given or covered by a default: the callee's frame is
 * pushed and its locals are filled directly, skipping the generic argument
 * binding of a call made from C. Anything else takes the ordinary
 * vectorcall. Written in C because the interpreter's frames are described
 * only in its internal C headers. */
#ifndef SOUND_POOL_FRAME_CALL_H
#define SOUND_POOL_FRAME_CALL_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* callable(*args) for `nargs` borrowed arguments, as PyObject_Vectorcall
 * with PY_VECTORCALL_ARGUMENTS_OFFSET (args[-1] must be writable): a new
 * reference, or NULL with an exception set. */
PyObject* sp_call(PyObject* callable, PyObject* const* args, size_t nargs);

#ifdef __cplusplus
}
#endif

#endif
