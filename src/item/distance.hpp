#pragma once

#include "module_state.hpp"
#include "py/num.hpp"

namespace sp {

// The measure itself, for callers inside the module that need no object.
Num total_distance(ModuleState& st, Borrowed self, Borrowed listener_x, Borrowed listener_y,
                   Borrowed listener_z);

}  // namespace sp
