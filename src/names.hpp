// Every attribute, parameter and module-level name the module uses, interned
// once per module object and held in its state (see module_state.hpp).
#pragma once

// The single list from which the Name enum, its count and the text table are generated. Each entry
// pairs a C++ identifier with the exact Python text; the two differ where the text is no usable
// identifier or reads badly as one, as with star for "*", dunder_all for "__all__" and name_attr
// for "name". Code names the identifier, Python sees the text, so a wrong text compiles and fails
// only at run time. Identifiers must be unique, or the enum does not compile. Every line but the
// last ends in a backslash, and remarks inside must be block comments, since a line comment would
// swallow the entries that follow.
#define SOUND_POOL_NAMES(X)                                                   \
    /* module-level names and modules */                                      \
    X(sound, "sound")                                                         \
    X(sound_positioning, "sound_positioning")                                 \
    X(traceback, "traceback")                                                 \
    X(g, "g")                                                                 \
    X(oal, "oal")                                                             \
    X(globals, "globals")                                                     \
    X(SoundPoolItem, "SoundPoolItem")                                         \
    X(SoundPool, "SoundPool")                                                 \
    X(dunder_all, "__all__")                                                  \
    X(dunder_dict, "__dict__")                                                \
    X(dunder_import, "__import__")                                            \
    X(dunder_name, "__name__")                                                \
    X(star, "*")                                                              \
    X(name_attr, "name")                                                      \
    X(dunder_init, "__init__")                                                \
    X(dunder_module, "__module__")                                            \
    X(dunder_qualname, "__qualname__")                                        \
    X(dunder_doc, "__doc__")                                                  \
    X(print_exc, "print_exc")                                                 \
    X(remove, "remove")                                                       \
    X(append, "append")                                                       \
    X(whiz, "whiz")                                                           \
    /* item record */                                                         \
    X(self, "self")                                                           \
    X(handle, "handle")                                                       \
    X(filename, "filename")                                                   \
    X(x, "x")                                                                 \
    X(y, "y")                                                                 \
    X(z, "z")                                                                 \
    X(rotation, "rotation")                                                   \
    X(looping, "looping")                                                     \
    X(pan_step, "pan_step")                                                   \
    X(volume_step, "volume_step")                                             \
    X(behind_pitch_decrease, "behind_pitch_decrease")                         \
    X(start_pan, "start_pan")                                                 \
    X(start_volume, "start_volume")                                           \
    X(start_pitch, "start_pitch")                                             \
    X(start_offset, "start_offset")                                           \
    X(upper_range, "upper_range")                                             \
    X(lower_range, "lower_range")                                             \
    X(left_range, "left_range")                                               \
    X(right_range, "right_range")                                             \
    X(backward_range, "backward_range")                                       \
    X(forward_range, "forward_range")                                         \
    X(is_3d, "is_3d")                                                         \
    X(stationary, "stationary")                                               \
    X(persistent, "persistent")                                               \
    X(paused, "paused")                                                       \
    X(alhrtf, "alhrtf")                                                       \
    /* item methods and their parameters */                                   \
    X(reset, "reset")                                                         \
    X(update, "update")                                                       \
    X(update_listener_position, "update_listener_position")                   \
    X(get_total_distance, "get_total_distance")                               \
    X(listener_x, "listener_x")                                               \
    X(listener_y, "listener_y")                                               \
    X(listener_z, "listener_z")                                               \
    X(max_distance, "max_distance")                                           \
    /* pool */                                                                \
    X(items, "items")                                                         \
    X(last_listener_x, "last_listener_x")                                     \
    X(last_listener_y, "last_listener_y")                                     \
    X(last_listener_z, "last_listener_z")                                     \
    X(last_rotation, "last_rotation")                                         \
    X(clean_frequency, "clean_frequency")                                     \
    X(play_stationary, "play_stationary")                                     \
    X(play_stationary_extended, "play_stationary_extended")                   \
    X(play_1d, "play_1d")                                                     \
    X(play_extended_1d, "play_extended_1d")                                   \
    X(play_2d, "play_2d")                                                     \
    X(play_extended_2d, "play_extended_2d")                                   \
    X(play_3d, "play_3d")                                                     \
    X(play_extended_3d, "play_extended_3d")                                   \
    X(sound_is_active, "sound_is_active")                                     \
    X(sound_is_playing, "sound_is_playing")                                   \
    X(pause_sound, "pause_sound")                                             \
    X(resume_sound, "resume_sound")                                           \
    X(pause_all, "pause_all")                                                 \
    X(resume_all, "resume_all")                                               \
    X(destroy_all, "destroy_all")                                             \
    X(update_listener_1d, "update_listener_1d")                               \
    X(update_listener_2d, "update_listener_2d")                               \
    X(update_listener_3d, "update_listener_3d")                               \
    X(update_sound_1d, "update_sound_1d")                                     \
    X(update_sound_2d, "update_sound_2d")                                     \
    X(update_sound_3d, "update_sound_3d")                                     \
    X(update_sound_start_values, "update_sound_start_values")                 \
    X(update_sound_range_1d, "update_sound_range_1d")                         \
    X(update_sound_range_2d, "update_sound_range_2d")                         \
    X(update_sound_range_3d, "update_sound_range_3d")                         \
    X(destroy_sound, "destroy_sound")                                         \
    X(clean_unused, "clean_unused")                                           \
    X(offset, "offset")                                                       \
    X(memory, "memory")                                                       \
    X(sound_x, "sound_x")                                                     \
    X(sound_y, "sound_y")                                                     \
    X(sound_z, "sound_z")                                                     \
    X(s, "s")                                                                 \
    /* host audio */                                                          \
    X(player, "player")                                                       \
    X(source, "source")                                                       \
    X(load, "load")                                                           \
    X(close, "close")                                                         \
    X(play, "play")                                                           \
    X(play_looped, "play_looped")                                             \
    X(stop, "stop")                                                           \
    X(playing, "playing")                                                     \
    X(position, "position")                                                   \
    X(pan, "pan")                                                             \
    X(volume, "volume")                                                       \
    X(pitch, "pitch")                                                         \
    X(slot, "slot")                                                           \
    X(effect, "effect")                                                       \
    X(rolloff, "rolloff")                                                     \
    X(add_effect, "add_effect")                                               \
    X(set_effect, "set_effect")                                               \
    X(position_sound_custom_3d, "position_sound_custom_3d")                   \
    /* host world and effects */                                              \
    X(me, "me")                                                               \
    X(aim, "aim")                                                             \
    X(get_reverb_at, "get_reverb_at")                                         \
    X(get_echo_at, "get_echo_at")                                             \
    X(get_eaxreverb_at, "get_eaxreverb_at")                                   \
    X(EFXslot, "EFXslot")                                                     \
    X(reverb, "reverb")                                                       \
    X(echo, "echo")                                                           \
    X(EAXreverb, "EAXreverb")                                                 \
    /* zone values, as the record holds them and as the effect takes them */ \
    X(density, "density")                                                     \
    X(_density, "_density")                                                   \
    X(diffusion, "diffusion")                                                 \
    X(_diffusion, "_diffusion")                                               \
    X(gain, "gain")                                                           \
    X(_gain, "_gain")                                                         \
    X(gainhf, "gainhf")                                                       \
    X(_gainhf, "_gainhf")                                                     \
    X(gainlf, "gainlf")                                                       \
    X(_gainlf, "_gainlf")                                                     \
    X(decay_time, "decay_time")                                               \
    X(_decay_time, "_decay_time")                                             \
    X(hfratio, "hfratio")                                                     \
    X(_hfratio, "_hfratio")                                                   \
    X(decay_hfratio, "decay_hfratio")                                         \
    X(_decay_hfratio, "_decay_hfratio")                                       \
    X(decay_lfratio, "decay_lfratio")                                         \
    X(_decay_lfratio, "_decay_lfratio")                                       \
    X(reflections_gain, "reflections_gain")                                   \
    X(_reflections_gain, "_reflections_gain")                                 \
    X(reflections_delay, "reflections_delay")                                 \
    X(_reflections_delay, "_reflections_delay")                               \
    X(reflections_pan, "reflections_pan")                                     \
    X(_reflections_pan, "_reflections_pan")                                   \
    X(late_reverb_gain, "late_reverb_gain")                                   \
    X(_late_reverb_gain, "_late_reverb_gain")                                 \
    X(late_reverb_delay, "late_reverb_delay")                                 \
    X(_late_reverb_delay, "_late_reverb_delay")                               \
    X(late_reverb_pan, "late_reverb_pan")                                     \
    X(_late_reverb_pan, "_late_reverb_pan")                                   \
    X(echo_time, "echo_time")                                                 \
    X(_echo_time, "_echo_time")                                               \
    X(echo_depth, "echo_depth")                                               \
    X(_echo_depth, "_echo_depth")                                             \
    X(modulation_time, "modulation_time")                                     \
    X(_modulation_time, "_modulation_time")                                   \
    X(modulation_depth, "modulation_depth")                                   \
    X(_modulation_depth, "_modulation_depth")                                 \
    X(air_absorption_gainhf, "air_absorption_gainhf")                         \
    X(_air_absorption_gainhf, "_air_absorption_gainhf")                       \
    X(hfreference, "hfreference")                                             \
    X(_hfreference, "_hfreference")                                           \
    X(lfreference, "lfreference")                                             \
    X(_lfreference, "_lfreference")                                           \
    X(room_rolloff_factor, "room_rolloff_factor")                             \
    X(_room_rolloff_factor, "_room_rolloff_factor")                           \
    X(delay, "delay")                                                         \
    X(_delay, "_delay")                                                       \
    X(LRdelay, "LRdelay")                                                     \
    X(_LRdelay, "_LRdelay")                                                   \
    X(damping, "damping")                                                     \
    X(_damping, "_damping")                                                   \
    X(feedback, "feedback")                                                   \
    X(_feedback, "_feedback")                                                 \
    X(spread, "spread")                                                       \
    X(_spread, "_spread")

namespace sp {

// Numbers the names from 0 without gaps, in list order: sound is 0, sound_positioning 1, traceback
// 2, g 3, and so on to name_attr at 13 and beyond. The value is a plain array index:
// ModuleState::name casts it to int and reads names at that place. Inserting an entry in the
// middle renumbers all later ones, which is harmless as long as code uses the enumerators and no
// stored numbers. The enum is scoped so that short identifiers such as x, play, close or remove
// stay behind Name:: and cannot clash with functions or variables in the namespace.
enum class Name : int {
// Takes both arguments because the list passes both, but uses only the identifier; the text goes
// to the matching helper in module_state.cpp. The comma after each identifier also separates the
// last entry from count_, so the list itself needs no separators. The helper is undefined right
// after use, which keeps it out of the files that include this header.
#define SOUND_POOL_NAME_ENUM(ident, text) ident,
    // Expands to one enumerator per entry. The headings inside the list are gone by then, because
    // comments are turned into spaces before macros are expanded, so they take up no number.
    // count_ must stay after this expansion: placed before it, count_ would be 0 and each name
    // would move up by one.
    SOUND_POOL_NAMES(SOUND_POOL_NAME_ENUM)
#undef SOUND_POOL_NAME_ENUM
    count_
};

// With no enumerator given an explicit value, the last one equals the number of entries before it:
// a list of three would number them 0, 1 and 2 and make count_ 3. The cast is needed because a
// scoped enum does not turn into an int by itself. Being a compile-time constant, it can size the
// text table here as well as names and own_dict_entry in ModuleState, so all three grow together
// when an entry is added. count_ is not a name: used as an index it would point one past the end
// of those arrays.
inline constexpr int kNameCount = static_cast<int>(Name::count_);

// Plain C texts, indexed by the value of a Name. They hold no Python objects and can therefore be
// shared by all module objects, while the Python strings live in each ModuleState. The extern
// matters: a constant at namespace scope is otherwise private to its source file, and it is this
// declaration, seen by module_state.cpp before its definition, that lets other files link to the
// table. Both sides take the size from kNameCount, so declaration and definition cannot disagree
// on it.
extern const char* const kNameTexts[kNameCount];

}  // namespace sp
