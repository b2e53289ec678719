// The module's method objects: callables that behave like Python functions
// stored in a class. They bind when read from an instance, can be called
// unbound with an explicit instance, and carry the attributes of a function:
// __name__, __qualname__, __module__, __doc__, __defaults__ (honoured by
// calls), a __code__ that describes their parameters, and the rest. They
// report FunctionType as their __class__, so that isinstance() and inspect
// treat them as the functions they stand for.
#pragma once

#include "py/method_def.hpp"
#include "py/ref.hpp"

namespace sp {

struct Function {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const MethodDef* method;
    ModuleState* state;  // borrowed: lives as long as `module`
    PyObject* module;    // owned
    PyObject* name;      // owned
    PyObject* qualname;  // owned
    PyObject* doc;       // owned
    PyObject* module_name;  // owned, may be null
    PyObject* defaults;     // owned: a tuple, or null for none
    PyObject* kwdefaults;   // owned: a dict, or null for none
    PyObject* annotations;  // owned, made on first read
    PyObject* type_params;  // owned, may be null for ()
    PyObject* code;         // owned, made on first read
    PyObject* dict;         // owned, may be null
    PyObject* weakrefs;
};

// Creates the method object type for a module (a heap type in its state).
Ref make_function_type(PyObject* module);

// A new method object for `method`, bound to the module's state.
Ref make_function(ModuleState& st, PyObject* module, const MethodDef& method);

// Whether f may not run (the collector cleared it, or its module is torn
// down); if so, RuntimeError is set.
bool refuses_to_run(const Function& f);

// Runs a method body with complete positional arguments (no binding needed),
// adding the method's traceback entry when it fails, as a call through the
// interpreter would. The caller holds f for the call, as the interpreter
// holds what it calls: the body may delete the method from its class.
Ref invoke_direct(const Function& f, const Args& args);

// Adds a traceback entry naming the method to the exception being raised.
void add_traceback_entry(const ModuleState* st, const char* method_name);

}  // namespace sp
