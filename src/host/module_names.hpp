// Module-level names (`sound`, `sound_positioning`, `traceback`, `g`, the
// names taken from `oal`, `SoundPoolItem`) are looked up at each use: first
// in the module's namespace, then in the interpreter's builtins.
#pragma once

#include "host/attr.hpp"
#include "module_state.hpp"
#include "py/ref.hpp"

namespace sp {

Ref lookup_module_name(ModuleState& st, Name name);

// module.attr for a module-level name: the object the name stands for is let
// go of once its attribute is read, before what was read is used, as the
// interpreter lets go of it (a call of a module's function holds no module).
inline Ref module_attr(ModuleState& st, Name module, Name attr) {
    return get_attr(st, lookup_module_name(st, module), attr);
}

}  // namespace sp
