// Environment effects: the reverb, echo and EAX reverb zones the game world
// reports around a new sound become effects in slots on its host player.
#pragma once

#include "module_state.hpp"

namespace sp {

struct Position {
    Borrowed x, y, z;
};

// `zone` receives each zone record taken; the caller holds the last one until
// its play returns, as a Python play holds it in a local.
void attach_environment_effects(ModuleState& st, Borrowed item, Position source, Position listener, Ref& zone);

}  // namespace sp
