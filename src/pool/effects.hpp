// Environment effects: the reverb, echo and EAX reverb zones the game world
// reports around a new sound become effects in slots on its host player.
#pragma once

#include "module_state.hpp"

namespace sp {

struct Position {
    Borrowed x, y, z;
};

void attach_environment_effects(ModuleState& st, Borrowed item, Position source, Position listener);

}  // namespace sp
