// The play pipeline, shared by the four kinds of sound. What differs between
// them is data (PlayKind); the order of the steps is written once.
#pragma once

#include "module_state.hpp"
#include "py/method_def.hpp"

namespace sp {

enum class Dimension { stationary, one, two, three };

// The arguments of an extended play operation, by role.
enum class Slot {
    filename, listener_x, listener_y, listener_z, sound_x, sound_y, sound_z, rotation,
    left_range, right_range, backward_range, forward_range, upper_range, lower_range,
    looping, offset, start_pan, start_volume, start_pitch, persistent, alhrtf, count_
};

struct PlayArgs {
    Borrowed self;
    Borrowed slot[static_cast<int>(Slot::count_)];
    Borrowed& operator[](Slot s) { return slot[static_cast<int>(s)]; }
};

Ref play_extended(ModuleState& st, Dimension dim, PlayArgs& in);

// The keyword names each kind builds its item with, for the module state.
void make_play_keywords(ModuleState& st);

}  // namespace sp
