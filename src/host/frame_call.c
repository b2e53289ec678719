#define Py_BUILD_CORE 1
#include "host/frame_call.h"

#include "internal/pycore_code.h"
#include "internal/pycore_frame.h"
#include "internal/pycore_interp.h"
#include "internal/pycore_pyerrors.h"
#include "internal/pycore_pystate.h"

#if PY_VERSION_HEX < 0x030C0000 || PY_VERSION_HEX >= 0x030D0000
#error "the frame entry used here is that of CPython 3.12"
#endif

/* The calls the interpreter itself makes with an inlined frame: plain
 * positional parameters, each given or covered by a default. A function
 * given a call path of its own (PyFunction_SetVectorcall) keeps it. */
static inline int enters_directly(PyFunctionObject* func, PyCodeObject* code, size_t nargs) {
    if (func->vectorcall != _PyFunction_Vectorcall ||
        (code->co_flags & (CO_OPTIMIZED | CO_VARARGS | CO_VARKEYWORDS)) != CO_OPTIMIZED ||
        code->co_kwonlyargcount != 0)
        return 0;
    size_t declared = (size_t)code->co_argcount;
    if (nargs == declared) return 1;
    /* __defaults__ is NULL or a tuple (its setter allows nothing else). */
    return nargs < declared && func->func_defaults != NULL &&
           declared - nargs <= (size_t)PyTuple_GET_SIZE(func->func_defaults);
}

PyObject* sp_call(PyObject* callable, PyObject* const* args, size_t nargs) {
    /* PyFunction_Check is an exact type test. */
    PyFunctionObject* func = (PyFunctionObject*)callable;
    PyCodeObject* code = PyFunction_Check(callable) ? (PyCodeObject*)func->func_code : NULL;
    if (code != NULL && enters_directly(func, code, nargs)) {
        PyThreadState* tstate = _PyThreadState_UncheckedGet();
        /* A frame evaluator installed by a debugger or profiler sees every
           call, and a full data stack takes the interpreter's own path. */
        if (tstate->interp->eval_frame == NULL && _PyThreadState_HasStackSpace(tstate, code->co_framesize)) {
            int declared = code->co_argcount;
            /* The frame owns the function and its arguments from here; the
               evaluator pops and clears it on return and on error. */
            _PyInterpreterFrame* frame = _PyFrame_PushUnchecked(tstate, (PyFunctionObject*)Py_NewRef(func), declared);
            for (size_t i = 0; i < nargs; ++i) frame->localsplus[i] = Py_NewRef(args[i]);
            if (nargs < (size_t)declared) {
                /* The last defaults cover the last parameters. */
                PyObject* defaults = func->func_defaults;
                Py_ssize_t first = declared - PyTuple_GET_SIZE(defaults);
                for (int i = (int)nargs; i < declared; ++i)
                    frame->localsplus[i] = Py_NewRef(PyTuple_GET_ITEM(defaults, i - first));
            }
            PyObject* result = _PyEval_EvalFrameDefault(tstate, frame, 0);
            /* Short of memory, the interpreter itself can lose the error a
               frame raised; say so as PyObject_Vectorcall's check would. */
            if (result == NULL && !_PyErr_Occurred(tstate)) return _Py_CheckFunctionResult(tstate, callable, NULL, NULL);
            return result;
        }
    }
    return PyObject_Vectorcall(callable, args, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, NULL);
}
