// Module-level names (`sound`, `sound_positioning`, `traceback`, `g`, the
// names taken from `oal`, `SoundPoolItem`) are looked up at each use: first
// in the module's namespace, then in the interpreter's builtins.
#pragma once

#include "module_state.hpp"
#include "py/ref.hpp"

namespace sp {

Ref lookup_module_name(ModuleState& st, Name name);

}  // namespace sp
