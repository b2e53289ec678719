// The attribute tables of the method object type: __name__, __defaults__,
// __code__ and the rest of what a Python function carries.
#pragma once

#include "py/function.hpp"

namespace sp {

extern PyGetSetDef function_getsets[];
extern PyMemberDef function_members[];

}  // namespace sp
