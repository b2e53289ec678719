// The import statements the module's namespace is built with, run as the
// interpreter runs them at the top of a module: through the builtins'
// `__import__`, with the module's own namespace as globals and locals.
#pragma once

#include "module_state.hpp"
#include "py/ref.hpp"

namespace sp {

// `import name`: what `__import__` returns, not what sys.modules holds, so an
// import hook's answer is the one bound.
Ref import_module(ModuleState& st, Name name);

// `from name import *`: imports the module (with the fromlist ('*',)) and
// binds its public names in the module's namespace.
void import_all_from(ModuleState& st, Name name);

}  // namespace sp
