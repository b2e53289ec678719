#include "py/function.hpp"

#include <cstddef>
#include <exception>
#include <new>

#include "module_state.hpp"
#include "frameobject.h"
#include "structmember.h"
#include "py/binder.hpp"
#include "py/function_attributes.hpp"
#include "py/stack_guard.hpp"

namespace sp {
namespace {

Function* as_function(PyObject* self) { return reinterpret_cast<Function*>(self); }

PyObject* function_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    Function& f = *as_function(self);
    PyObject* slots[kMaxParams];
    if (refuses_to_run(f)) return nullptr;
    // Replaced methods can make calls cycle through the module alone. The
    // message is the one a cycle of Python functions gets.
    if (stack_nearly_exhausted()) [[unlikely]] {
        PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded");
        add_traceback_entry(f.state, f.method->name);
        return nullptr;
    }
    if (Py_EnterRecursiveCall("")) {
        add_traceback_entry(f.state, f.method->name);
        return nullptr;
    }
    struct Leave {
        ~Leave() { Py_LeaveRecursiveCall(); }
    } leave;
    try {
        CallDefaults defaults;
        Args bound{slots};
        bind_arguments(f, defaults, args, PyVectorcall_NARGS(nargsf), kwnames, slots, bound);
        return f.method->body(*f.state, bound).release();
    } catch (const PyError&) {
    } catch (...) {
        translate_cpp_exception();
    }
    add_traceback_entry(f.state, f.method->name);
    return nullptr;
}

PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject* /*type*/) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

PyObject* function_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    Function& f = *as_function(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f.module);
    Py_VISIT(f.name);
    Py_VISIT(f.qualname);
    Py_VISIT(f.doc);
    Py_VISIT(f.module_name);
    Py_VISIT(f.defaults);
    Py_VISIT(f.kwdefaults);
    Py_VISIT(f.annotations);
    Py_VISIT(f.type_params);
    Py_VISIT(f.code);
    Py_VISIT(f.dict);
    return 0;
}

// An exact str holds nothing, so it cannot be part of a cycle.
void clear_unless_str(PyObject*& field, PyObject* replacement) {
    if (field != nullptr && !PyUnicode_CheckExact(field)) Py_XSETREF(field, Py_XNewRef(replacement));
}

// Breaks the cycles a method object can be part of: through its module, its
// attribute dictionary, and whatever a caller stored in its writable
// attributes. A name that is still the exact str it was stays, so that a
// method object the collector has cleared still answers for its name and
// refuses calls cleanly. The code object describes parameters only.
int function_clear(PyObject* self) {
    Function& f = *as_function(self);
    f.state = nullptr;
    Py_CLEAR(f.module);
    Py_CLEAR(f.dict);
    Py_CLEAR(f.defaults);
    Py_CLEAR(f.kwdefaults);
    Py_CLEAR(f.annotations);
    Py_CLEAR(f.type_params);
    // The interpreter's own empty str, which a length of 0 returns without
    // allocating; were it ever missing, the names would stay.
    if (PyObject* empty = PyUnicode_New(0, 0)) {
        clear_unless_str(f.name, empty);
        clear_unless_str(f.qualname, empty);
        Py_DECREF(empty);
    }
    clear_unless_str(f.doc, nullptr);
    clear_unless_str(f.module_name, nullptr);
    return 0;
}

void function_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (as_function(self)->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    function_clear(self);
    Function& f = *as_function(self);
    Py_CLEAR(f.name);
    Py_CLEAR(f.qualname);
    Py_CLEAR(f.doc);
    Py_CLEAR(f.module_name);
    Py_CLEAR(f.code);
    type->tp_free(self);
    Py_DECREF(type);
}

// Pickled by reference, as a Python function is: its module and qualified name.
PyObject* function_reduce(PyObject* self, PyObject*) { return Py_NewRef(as_function(self)->qualname); }

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot function_slots[] = {
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(function_descr_get)},
    {Py_tp_repr, reinterpret_cast<void*>(function_repr)},
    {Py_tp_traverse, reinterpret_cast<void*>(function_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(function_clear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(function_dealloc)},
    {Py_tp_members, function_members},
    {Py_tp_getset, function_getsets},
    {Py_tp_methods, function_methods},
    {Py_tp_getattro, reinterpret_cast<void*>(PyObject_GenericGetAttr)},
    {Py_tp_setattro, reinterpret_cast<void*>(PyObject_GenericSetAttr)},
    {0, nullptr},
};

PyType_Spec function_spec = {
    "sound_pool.function",
    sizeof(Function),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    function_slots,
};

Ref default_value(ModuleState& st, const Param& p) {
    switch (p.kind) {
        case Param::Kind::int_default: return Ref::checked(PyLong_FromLong(static_cast<long>(p.value)));
        case Param::Kind::float_default: return Ref::checked(PyFloat_FromDouble(p.value));
        case Param::Kind::false_default: return Ref::share(Py_False);
        case Param::Kind::required: break;
    }
    (void)st;
    return Ref();
}

}  // namespace

Ref make_function_type(PyObject* module) {
    Ref type = Ref::checked(PyType_FromModuleAndSpec(module, &function_spec, nullptr));
    reinterpret_cast<PyTypeObject*>(type.get())->tp_vectorcall_offset = offsetof(Function, vectorcall);
    return type;
}

Ref make_function(ModuleState& st, PyObject* module, const MethodDef& method) {
    auto* type = reinterpret_cast<PyTypeObject*>(st.function_type.get());
    Ref obj = Ref::checked(type->tp_alloc(type, 0));
    Function& f = *as_function(obj.get());
    f.vectorcall = function_vectorcall;
    f.method = &method;
    f.state = &st;
    f.module = Py_NewRef(module);

    f.name = Ref::checked(PyUnicode_FromString(method.name)).release();
    f.qualname = Ref::checked(PyUnicode_FromFormat("%s.%s", method.owner, method.name)).release();
    f.doc = Ref::checked(PyUnicode_FromString(method.doc)).release();
    f.module_name = Ref::checked(PyUnicode_FromString("sound_pool")).release();

    int first_default = method.nparams;
    for (int i = 0; i < method.nparams; ++i) {
        if (method.params[i].kind != Param::Kind::required) {
            first_default = i;
            break;
        }
    }
    // As for a Python function, a method without defaults has none here.
    if (first_default < method.nparams) {
        Ref defaults = Ref::checked(PyTuple_New(method.nparams - first_default));
        for (int i = first_default; i < method.nparams; ++i) {
            PyTuple_SET_ITEM(defaults.get(), i - first_default, default_value(st, method.params[i]).release());
        }
        f.defaults = defaults.release();
    }

    return obj;
}

// A method the collector has cleared, or one of a module torn down, can still
// be reached from code the collector runs (a weak reference's callback, a
// finaliser) and put back where a pool finds it. It refuses to run.
bool refuses_to_run(const Function& f) {
    if (f.state != nullptr && !f.state->torn_down) [[likely]] return false;
    PyErr_Format(PyExc_RuntimeError, "%s() called after the sound_pool module was torn down", f.method->name);
    return true;
}

Ref invoke_direct(const Function& f, const Args& args) {
    const MethodDef& method = *f.method;
    if (refuses_to_run(f)) throw PyError();
    try {
        return method.body(*f.state, args);
    } catch (const PyError&) {
        add_traceback_entry(f.state, method.name);
        throw;
    }
}

void add_traceback_entry(const ModuleState* st, const char* method_name) {
    // A line of its own in the traceback, as a Python function's frame gives.
    // A call that failed without saying why (CPython 3.12.1 can lose an error
    // when memory is short) still leaves an exception, as the interpreter's
    // own call check does.
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_SystemError, "%s() failed without setting an exception", method_name);
    }
    if (st == nullptr || st->module_dict == nullptr) {
        _PyTraceback_Add(method_name, "<sound_pool>", 1);
        return;
    }
    // The frame's globals are the module's namespace, as a Python function's
    // are: the printed traceback draws its NameError suggestions from them.
    Ref raised = Ref::steal(PyErr_GetRaisedException());
    Ref code = Ref::steal(reinterpret_cast<PyObject*>(PyCode_NewEmpty("<sound_pool>", method_name, 1)));
    Ref frame;
    if (code) {
        frame = Ref::steal(reinterpret_cast<PyObject*>(PyFrame_New(
            PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()), st->module_dict, nullptr)));
    }
    if (!frame) {
        // No entry then; the exception being raised stays the one reported.
        PyErr_Clear();
        PyErr_SetRaisedException(raised.release());
        return;
    }
    // PyTraceBack_Here takes the raised exception; short of memory it raises a
    // MemoryError in its place, so keep a reference to put the original back.
    Ref reported = Ref::share(raised);
    PyErr_SetRaisedException(raised.release());
    if (PyTraceBack_Here(reinterpret_cast<PyFrameObject*>(frame.get())) < 0) {
        PyErr_Clear();
        PyErr_SetRaisedException(reported.release());
    }
}

void translate_cpp_exception() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected C++ exception in sound_pool");
    }
}

}  // namespace sp
