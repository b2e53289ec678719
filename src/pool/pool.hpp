// SoundPool: the bodies of its methods, and what its operations share.
#pragma once

#include "module_state.hpp"
#include "py/method_spec.hpp"
#include "py/num.hpp"

namespace sp {

Ref pool_init(ModuleState& st, const Args& a);
Ref pool_clean_unused(ModuleState& st, const Args& a);

// Lowers `clean_frequency` by 1 and tells whether it reached 0 or less.
bool count_down(ModuleState& st, Borrowed pool);

}  // namespace sp
