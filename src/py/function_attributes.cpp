// The attributes a method object carries as a Python function does: the same
// names, the same rules for what may be written, the same messages.
#include "py/function_attributes.hpp"

#include <cstddef>

#include "module_state.hpp"
#include "structmember.h"
#include "py/error.hpp"

namespace sp {
namespace {

Function& as_function(PyObject* self) { return *reinterpret_cast<Function*>(self); }

PyObject* or_none(PyObject* value) { return Py_NewRef(value != nullptr ? value : Py_None); }

// A code object that describes the parameters and nothing else: the body is
// that of PyCode_NewEmpty, which raises if anything ever runs it.
Ref describe_parameters(const MethodDef& method) {
    Ref code = Ref::checked(reinterpret_cast<PyObject*>(PyCode_NewEmpty("<sound_pool>", method.name, 1)));
    const int nlocals = method.nparams + (method.var_keywords ? 1 : 0);
    Ref names = Ref::checked(PyTuple_New(nlocals));
    for (int i = 0; i < method.nparams; ++i) {
        PyTuple_SET_ITEM(names.get(), i,
                         Ref::checked(PyUnicode_InternFromString(kNameTexts[static_cast<int>(method.params[i].name)]))
                             .release());
    }
    if (method.var_keywords) PyTuple_SET_ITEM(names.get(), method.nparams, Ref::checked(PyUnicode_FromString("kwargs")).release());
    Ref changes = Ref::checked(PyDict_New());
    auto put = [&](const char* key, Ref value) {
        if (PyDict_SetItemString(changes.get(), key, value.get()) < 0) throw PyError();
    };
    put("co_argcount", Ref::checked(PyLong_FromLong(method.nparams)));
    // `self` comes by position only where every keyword is the body's.
    put("co_posonlyargcount", Ref::checked(PyLong_FromLong(method.var_keywords ? 1 : 0)));
    put("co_nlocals", Ref::checked(PyLong_FromLong(nlocals)));
    put("co_varnames", std::move(names));
    put("co_flags", Ref::checked(PyLong_FromLong(CO_OPTIMIZED | CO_NEWLOCALS | (method.var_keywords ? CO_VARKEYWORDS : 0))));
    put("co_qualname", Ref::checked(PyUnicode_FromFormat("%s.%s", method.owner, method.name)));
    Ref replace = Ref::checked(PyObject_GetAttrString(code.get(), "replace"));
    Ref no_args = Ref::checked(PyTuple_New(0));
    return Ref::checked(PyObject_Call(replace.get(), no_args.get(), changes.get()));
}

PyObject* get_class(PyObject*, void*) { return Py_NewRef(reinterpret_cast<PyObject*>(&PyFunction_Type)); }

// What object.__class__ answers for a function, whose type is immutable.
int set_class(PyObject*, PyObject* value, void*) {
    if (value == nullptr) {
        PyErr_SetString(PyExc_TypeError, "can't delete __class__ attribute");
    } else if (!PyType_Check(value)) {
        PyErr_Format(PyExc_TypeError, "__class__ must be set to a class, not '%s' object", Py_TYPE(value)->tp_name);
    } else {
        PyErr_SetString(PyExc_TypeError, "__class__ assignment only supported for mutable types or ModuleType subclasses");
    }
    return -1;
}

int is_str(PyObject* value) { return PyUnicode_Check(value); }
int is_tuple(PyObject* value) { return PyTuple_Check(value); }
int is_dict(PyObject* value) { return PyDict_Check(value); }

// How a function's writable field takes a value: of one type only, or also
// None (and deletion) to leave it empty.
struct FieldRule {
    int (*accepts)(PyObject*);
    bool none_empties;
};

constexpr FieldRule kString{is_str, false};
constexpr FieldRule kTuple{is_tuple, false};
constexpr FieldRule kOptionalTuple{is_tuple, true};
constexpr FieldRule kOptionalDict{is_dict, true};

template <PyObject* Function::*Field>
PyObject* get_field(PyObject* self, void*) {
    return or_none(as_function(self).*Field);
}

template <PyObject* Function::*Field, const FieldRule& Rule, const char* Refusal>
int set_field(PyObject* self, PyObject* value, void*) {
    if (Rule.none_empties && value == Py_None) value = nullptr;
    if (value == nullptr ? !Rule.none_empties : !Rule.accepts(value)) {
        PyErr_SetString(PyExc_TypeError, Refusal);
        return -1;
    }
    Py_XSETREF(as_function(self).*Field, Py_XNewRef(value));
    return 0;
}

constexpr char kNameRefusal[] = "__name__ must be set to a string object";
constexpr char kQualnameRefusal[] = "__qualname__ must be set to a string object";
constexpr char kDefaultsRefusal[] = "__defaults__ must be set to a tuple object";
constexpr char kKwdefaultsRefusal[] = "__kwdefaults__ must be set to a dict object";
constexpr char kAnnotationsRefusal[] = "__annotations__ must be set to a dict object";
constexpr char kTypeParamsRefusal[] = "__type_params__ must be set to a tuple";

PyObject* get_annotations(PyObject* self, void*) {
    Function& f = as_function(self);
    if (f.annotations == nullptr) {
        f.annotations = PyDict_New();
        if (f.annotations == nullptr) return nullptr;
    }
    return Py_NewRef(f.annotations);
}

PyObject* get_type_params(PyObject* self, void*) {
    Function& f = as_function(self);
    return f.type_params != nullptr ? Py_NewRef(f.type_params) : PyTuple_New(0);
}

PyObject* get_code(PyObject* self, void*) {
    Function& f = as_function(self);
    if (f.code == nullptr) {
        try {
            f.code = describe_parameters(*f.method).release();
        } catch (const PyError&) {
            return nullptr;
        }
    }
    return Py_NewRef(f.code);
}

// The module's namespace, as a function defined in it would have; a method
// object the collector cleared has let go of its module.
PyObject* get_globals(PyObject* self, void*) {
    Function& f = as_function(self);
    if (f.module == nullptr) return PyDict_New();
    return Py_NewRef(PyModule_GetDict(f.module));
}

// Found from the globals as the interpreter finds a new function's builtins.
PyObject* get_builtins(PyObject* self, void*) {
    Function& f = as_function(self);
    try {
        Borrowed builtins;
        if (f.module != nullptr) {
            Ref key = Ref::checked(PyUnicode_InternFromString("__builtins__"));
            builtins = PyDict_GetItemWithError(PyModule_GetDict(f.module), key.get());
            if (!builtins && PyErr_Occurred()) return nullptr;
        }
        if (!builtins) builtins = PyEval_GetBuiltins();
        if (builtins && PyModule_Check(builtins.get())) builtins = PyModule_GetDict(builtins.get());
        return or_none(builtins.get());
    } catch (const PyError&) {
        return nullptr;
    }
}

PyObject* get_closure(PyObject*, void*) { Py_RETURN_NONE; }

}  // namespace

PyGetSetDef function_getsets[] = {
    {"__class__", get_class, set_class, nullptr, nullptr},
    {"__name__", get_field<&Function::name>, set_field<&Function::name, kString, kNameRefusal>, nullptr, nullptr},
    {"__qualname__", get_field<&Function::qualname>, set_field<&Function::qualname, kString, kQualnameRefusal>,
     nullptr, nullptr},
    // Calls read the tuple as they bind (CallDefaults), so a change made
    // while one runs applies from the next call on.
    {"__defaults__", get_field<&Function::defaults>, set_field<&Function::defaults, kOptionalTuple, kDefaultsRefusal>,
     nullptr, nullptr},
    // No method has keyword-only parameters, so, as for such a Python
    // function, what is stored here is kept and changes no call.
    {"__kwdefaults__", get_field<&Function::kwdefaults>,
     set_field<&Function::kwdefaults, kOptionalDict, kKwdefaultsRefusal>, nullptr, nullptr},
    {"__annotations__", get_annotations, set_field<&Function::annotations, kOptionalDict, kAnnotationsRefusal>,
     nullptr, nullptr},
    {"__type_params__", get_type_params, set_field<&Function::type_params, kTuple, kTypeParamsRefusal>, nullptr,
     nullptr},
    {"__code__", get_code, nullptr, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__builtins__", get_builtins, nullptr, nullptr, nullptr},
    {"__closure__", get_closure, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef function_members[] = {
    {"__doc__", T_OBJECT, offsetof(Function, doc), 0, nullptr},
    {"__module__", T_OBJECT, offsetof(Function, module_name), 0, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(Function, weakrefs), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(Function, dict), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace sp
