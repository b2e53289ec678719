// CPython 3.12 ends a daemon thread that wants the GIL back while the
// interpreter finalises with pthread_exit(), a forced unwind that starts with
// no thread state and no GIL. The interpreter's own C frames have no cleanups,
// but a method's frames do: releasing references, leaving the recursion
// guard, handlers that set an exception. Run then, any of them crashes, and a
// noexcept frame on the way aborts. So such an unwind passes the module's
// frames as it passes the interpreter's: the thread ends and what its frames
// held stays held, as a pure-Python method's frames would leave it.
//
// The link wraps the C++ runtime's personality routine (see CMakeLists.txt),
// so every frame of this module comes here first. Normal calls never do: the
// routine runs only while an exception or a forced unwind is in flight.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <unwind.h>

extern "C" {

_Unwind_Reason_Code __real___gxx_personality_v0(int version, _Unwind_Action actions,
                                                _Unwind_Exception_Class exception_class,
                                                _Unwind_Exception* exception, _Unwind_Context* context);

// Kept through link-time optimisation: only the compiler's unwind tables
// refer to it, and they are made after the optimiser has run.
__attribute__((used)) _Unwind_Reason_Code __wrap___gxx_personality_v0(int version, _Unwind_Action actions,
                                                                      _Unwind_Exception_Class exception_class,
                                                                      _Unwind_Exception* exception,
                                                                      _Unwind_Context* context) {
    if ((actions & _UA_FORCE_UNWIND) && _PyThreadState_UncheckedGet() == nullptr) return _URC_CONTINUE_UNWIND;
    return __real___gxx_personality_v0(version, actions, exception_class, exception, context);
}

}  // extern "C"
