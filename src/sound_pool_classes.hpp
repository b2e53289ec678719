// The two classes and their method tables, in the order of definition.
#pragma once

#include "py/method_def.hpp"

namespace sp {

struct MethodTable {
    const MethodDef* methods;
    int count;
};

MethodTable item_methods();
MethodTable pool_methods();

// Creates the class `name` as a class statement without bases would, with
// the table's methods in its namespace.
Ref make_class(ModuleState& st, PyObject* module, const char* name, const char* doc, MethodTable table);

}  // namespace sp
