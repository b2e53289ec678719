#define Py_BUILD_CORE 1
#include "host/frame_call.h"

#include "internal/pycore_code.h"
#include "internal/pycore_frame.h"
#include "internal/pycore_interp.h"
#include "internal/pycore_pystate.h"

#if PY_VERSION_HEX < 0x030C0000 || PY_VERSION_HEX >= 0x030D0000
#error "the frame entry used here is that of CPython 3.12"
#endif

/* The calls the interpreter itself would make with an inlined frame: plain
 * positional parameters, all of them given. A function given a call path of
 * its own (PyFunction_SetVectorcall) keeps it. */
static inline int takes_exactly(PyFunctionObject* func, PyCodeObject* code, size_t nargs) {
    return func->vectorcall == _PyFunction_Vectorcall &&
           (code->co_flags & (CO_OPTIMIZED | CO_VARARGS | CO_VARKEYWORDS)) == CO_OPTIMIZED &&
           code->co_kwonlyargcount == 0 && (size_t)code->co_argcount == nargs;
}

PyObject* sp_call(PyObject* callable, PyObject* const* args, size_t nargs) {
    /* PyFunction_Check is an exact type test. */
    PyFunctionObject* func = (PyFunctionObject*)callable;
    PyCodeObject* code = PyFunction_Check(callable) ? (PyCodeObject*)func->func_code : NULL;
    if (code != NULL && takes_exactly(func, code, nargs)) {
        PyThreadState* tstate = _PyThreadState_UncheckedGet();
        /* A frame evaluator installed by a debugger or profiler sees every
           call, and a full data stack takes the interpreter's own path. */
        if (tstate->interp->eval_frame == NULL && _PyThreadState_HasStackSpace(tstate, code->co_framesize)) {
            /* The frame owns the function and its arguments from here; the
               evaluator pops and clears it on return and on error. */
            _PyInterpreterFrame* frame = _PyFrame_PushUnchecked(tstate, (PyFunctionObject*)Py_NewRef(func), (int)nargs);
            for (size_t i = 0; i < nargs; ++i) frame->localsplus[i] = Py_NewRef(args[i]);
            return _PyEval_EvalFrameDefault(tstate, frame, 0);
        }
    }
    return PyObject_Vectorcall(callable, args, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET, NULL);
}
