// SoundPool: the bodies of its methods, and what its operations share.
#pragma once

#include "module_state.hpp"
#include "py/method_def.hpp"
#include "py/num.hpp"

namespace sp {

// Method bodies that take the pool in a[0]: the play forms build an item and append it to the
// pool's list, and the update_sound forms write new values to an item, then refresh it against the
// listener stored on the pool.
Ref pool_init(ModuleState& st, const Args& a);
Ref pool_clean_unused(ModuleState& st, const Args& a);
Ref pool_play_stationary(ModuleState& st, const Args& a);
Ref pool_play_stationary_extended(ModuleState& st, const Args& a);
Ref pool_play_1d(ModuleState& st, const Args& a);
// Returns -1 when loading fails and -2 for a one-shot out of range: with max_distance 50, a
// distance of 60 gives -2, while 50 still loads. A max_distance of 0 turns the check off.
Ref pool_play_extended_1d(ModuleState& st, const Args& a);
Ref pool_play_2d(ModuleState& st, const Args& a);
Ref pool_play_extended_2d(ModuleState& st, const Args& a);
Ref pool_play_3d(ModuleState& st, const Args& a);
Ref pool_play_extended_3d(ModuleState& st, const Args& a);
// Integers give False before any attribute is read, so a failed play's result can be passed in.
Ref pool_sound_is_active(ModuleState& st, const Args& a);
Ref pool_sound_is_playing(ModuleState& st, const Args& a);
Ref pool_pause_sound(ModuleState& st, const Args& a);
Ref pool_resume_sound(ModuleState& st, const Args& a);
Ref pool_pause_all(ModuleState& st, const Args& a);
Ref pool_resume_all(ModuleState& st, const Args& a);
Ref pool_destroy_all(ModuleState& st, const Args& a);
Ref pool_update_listener_1d(ModuleState& st, const Args& a);
Ref pool_update_listener_2d(ModuleState& st, const Args& a);
Ref pool_update_listener_3d(ModuleState& st, const Args& a);
Ref pool_update_sound_1d(ModuleState& st, const Args& a);
Ref pool_update_sound_2d(ModuleState& st, const Args& a);
Ref pool_update_sound_3d(ModuleState& st, const Args& a);
Ref pool_update_sound_start_values(ModuleState& st, const Args& a);
Ref pool_update_sound_range_1d(ModuleState& st, const Args& a);
Ref pool_update_sound_range_2d(ModuleState& st, const Args& a);
// Takes lower_range before upper_range, the reverse of pool_play_extended_3d.
Ref pool_update_sound_range_3d(ModuleState& st, const Args& a);
Ref pool_destroy_sound(ModuleState& st, const Args& a);

// Lowers `clean_frequency` by 1 and tells whether it reached 0 or less.
bool count_down(ModuleState& st, Borrowed pool);

}  // namespace sp
