// Class definitions: each method's name, documentation and parameter table.
// The tables drive argument binding, __defaults__ and the signatures.
#include "sound_pool_classes.hpp"

#include "item/item.hpp"
#include "module_state.hpp"
#include "pool/pool.hpp"
#include "py/function.hpp"

namespace sp {
namespace {

using P = Param;
using N = Name;

// Puts self in front, so each table lists what a Python def would, and a body finds its arguments
// at the same indexes. The arrays have static storage, which keeps the params pointers in the
// method rows valid. Required parameters come before defaulted ones in every table. The longest,
// kPlayExtended3d, has 22 entries with self, two below kMaxParams. Int and float defaults are both
// stored as double and told apart by kind: in kPoolInit, max_distance is 50 marked as an int and
// pan_step is 20.0 marked as a float.
#define PARAMS(id, ...) constexpr Param id[] = {P::req(N::self), __VA_ARGS__};
// Works on the array itself only; given a pointer, such as MethodDef::params, it would divide the
// pointer's size by an element's size. Taking the count from the array means a new parameter or
// method row needs no number changed elsewhere.
#define COUNT(id) static_cast<int>(sizeof(id) / sizeof(id[0]))

// --- SoundPoolItem -------------------------------------------------------
constexpr Param kSelfOnly[] = {P::req(N::self)};
// Six entries with self: listener_x is slot 1, rotation slot 4 and max_distance slot 5. Reordering
// a table changes what positional callers pass and what the body reads at each index, so table and
// body must change together. Similar tables do not always agree on order: kPlayExtended3d takes
// upper_range before lower_range, while kRange3d takes lower_range first.
PARAMS(kItemUpdate, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z), P::req(N::rotation),
       P::req(N::max_distance))
PARAMS(kItemPlace, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z), P::req(N::rotation))
PARAMS(kItemDistance, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z))

const MethodDef kItemMethods[] = {
    {"__init__", "SoundPoolItem", "Build a blank item; keywords name the attributes to set.", kSelfOnly, 1, true,
     item_init},
    {"reset", "SoundPoolItem", "Release the host sound and turn the item back into a blank one.", kSelfOnly, 1,
     false, item_reset},
    {"update", "SoundPoolItem",
     "Refresh the item against the listener: special rolloff, unload or reload by distance, placement.",
     kItemUpdate, COUNT(kItemUpdate), false, item_update},
    {"update_listener_position", "SoundPoolItem",
     "Place the sound at the point of its range box nearest the listener.", kItemPlace, COUNT(kItemPlace), false,
     item_update_listener_position},
    {"get_total_distance", "SoundPoolItem", "Distance from the listener to the item's range box, axis by axis.",
     kItemDistance, COUNT(kItemDistance), false, item_get_total_distance},
};

// --- SoundPool -----------------------------------------------------------
PARAMS(kPoolInit, P::int_(N::max_distance, 50), P::float_(N::pan_step, 20.0), P::float_(N::volume_step, 2.0),
       P::float_(N::behind_pitch_decrease, 5.0))
PARAMS(kPlayStationary, P::req(N::filename), P::false_(N::looping), P::false_(N::persistent))
PARAMS(kPlayStationaryExtended, P::req(N::filename), P::req(N::looping), P::req(N::offset), P::req(N::start_pan),
       P::req(N::start_volume), P::req(N::start_pitch), P::false_(N::memory), P::false_(N::persistent))
PARAMS(kPlay1d, P::req(N::filename), P::req(N::listener_x), P::req(N::sound_x), P::req(N::looping),
       P::false_(N::persistent))
PARAMS(kPlayExtended1d, P::req(N::filename), P::req(N::listener_x), P::req(N::sound_x), P::req(N::left_range),
       P::req(N::right_range), P::req(N::looping), P::req(N::offset), P::req(N::start_pan), P::req(N::start_volume),
       P::req(N::start_pitch), P::false_(N::persistent))
PARAMS(kPlay2d, P::req(N::filename), P::req(N::listener_x), P::req(N::listener_y), P::req(N::sound_x),
       P::req(N::sound_y), P::req(N::looping), P::false_(N::persistent))
PARAMS(kPlayExtended2d, P::req(N::filename), P::req(N::listener_x), P::req(N::listener_y), P::req(N::sound_x),
       P::req(N::sound_y), P::req(N::left_range), P::req(N::right_range), P::req(N::backward_range),
       P::req(N::forward_range), P::req(N::looping), P::req(N::offset), P::req(N::start_pan),
       P::req(N::start_volume), P::req(N::start_pitch), P::false_(N::persistent))
PARAMS(kPlay3d, P::req(N::filename), P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z),
       P::req(N::sound_x), P::req(N::sound_y), P::req(N::sound_z), P::int_(N::rotation, 0), P::false_(N::looping),
       P::false_(N::persistent), P::false_(N::alhrtf))
PARAMS(kPlayExtended3d, P::req(N::filename), P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z),
       P::req(N::sound_x), P::req(N::sound_y), P::req(N::sound_z), P::req(N::rotation), P::req(N::left_range),
       P::req(N::right_range), P::req(N::backward_range), P::req(N::forward_range), P::req(N::upper_range),
       P::req(N::lower_range), P::req(N::looping), P::req(N::offset), P::req(N::start_pan), P::req(N::start_volume),
       P::req(N::start_pitch), P::req(N::persistent), P::false_(N::alhrtf))
PARAMS(kSound, P::req(N::s))
PARAMS(kListener1d, P::req(N::listener_x))
PARAMS(kListener2d, P::req(N::listener_x), P::req(N::listener_y))
PARAMS(kListener3d, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z), P::req(N::rotation))
PARAMS(kSound1d, P::req(N::s), P::req(N::x))
PARAMS(kSound2d, P::req(N::s), P::req(N::x), P::req(N::y))
PARAMS(kSound3d, P::req(N::s), P::req(N::x), P::req(N::y), P::req(N::z))
PARAMS(kStartValues, P::req(N::s), P::req(N::start_pan), P::req(N::start_volume), P::req(N::start_pitch))
PARAMS(kRange1d, P::req(N::s), P::req(N::left_range), P::req(N::right_range))
PARAMS(kRange2d, P::req(N::s), P::req(N::left_range), P::req(N::right_range), P::req(N::backward_range),
       P::req(N::forward_range), P::req(N::rotation))
PARAMS(kRange3d, P::req(N::s), P::req(N::left_range), P::req(N::right_range), P::req(N::backward_range),
       P::req(N::forward_range), P::req(N::lower_range), P::req(N::upper_range), P::req(N::rotation))

#define POOL_METHOD(name, params, body, doc) {name, "SoundPool", doc, params, COUNT(params), false, body}

const MethodDef kPoolMethods[] = {
    POOL_METHOD("__init__", kPoolInit, pool_init, "Build an empty pool with its maximum distance and steps."),
    POOL_METHOD("play_stationary", kPlayStationary, pool_play_stationary,
                "Play a sound that is not placed relative to the listener."),
    POOL_METHOD("play_stationary_extended", kPlayStationaryExtended, pool_play_stationary_extended,
                "Play a stationary sound with its offset and start values; -1 when it fails to load."),
    POOL_METHOD("play_1d", kPlay1d, pool_play_1d, "Play a sound on a line."),
    POOL_METHOD("play_extended_1d", kPlayExtended1d, pool_play_extended_1d,
                "Play a sound on a line with its range and start values; -1 or -2 when it does not start."),
    POOL_METHOD("play_2d", kPlay2d, pool_play_2d, "Play a sound on the ground plane."),
    POOL_METHOD("play_extended_2d", kPlayExtended2d, pool_play_extended_2d,
                "Play a sound on the ground plane with its range box and start values; -1 or -2 when it does not start."),
    POOL_METHOD("play_3d", kPlay3d, pool_play_3d, "Play a sound in space."),
    POOL_METHOD("play_extended_3d", kPlayExtended3d, pool_play_extended_3d,
                "Play a sound in space with its range box, start values and environment; -2 when it starts out of range."),
    POOL_METHOD("sound_is_active", kSound, pool_sound_is_active, "Whether the host reports the sound audible."),
    POOL_METHOD("sound_is_playing", kSound, pool_sound_is_playing,
                "False, or what the host player's playing() answers."),
    POOL_METHOD("pause_sound", kSound, pool_pause_sound, "Stop an audible sound and mark it paused."),
    POOL_METHOD("resume_sound", kSound, pool_resume_sound,
                "Restart a paused sound, or release it when the listener is out of range."),
    POOL_METHOD("pause_all", kSelfOnly, pool_pause_all, "Pause every playing sound of the pool."),
    POOL_METHOD("resume_all", kSelfOnly, pool_resume_all, "Resume every paused sound of the pool."),
    POOL_METHOD("destroy_all", kSelfOnly, pool_destroy_all, "Reset every item; housekeeping removes them later."),
    POOL_METHOD("update_listener_1d", kListener1d, pool_update_listener_1d, "Move the listener on the line."),
    POOL_METHOD("update_listener_2d", kListener2d, pool_update_listener_2d, "Move the listener on the ground plane."),
    POOL_METHOD("update_listener_3d", kListener3d, pool_update_listener_3d,
                "Move or turn the listener and refresh every sound of the pool."),
    POOL_METHOD("update_sound_1d", kSound1d, pool_update_sound_1d, "Move a sound on the line."),
    POOL_METHOD("update_sound_2d", kSound2d, pool_update_sound_2d, "Move a sound on the ground plane."),
    POOL_METHOD("update_sound_3d", kSound3d, pool_update_sound_3d,
                "Move a sound in space and refresh it; False on any error."),
    POOL_METHOD("update_sound_start_values", kStartValues, pool_update_sound_start_values,
                "Give a sound new start pan, volume and pitch."),
    POOL_METHOD("update_sound_range_1d", kRange1d, pool_update_sound_range_1d, "Give a sound a new range on the line."),
    POOL_METHOD("update_sound_range_2d", kRange2d, pool_update_sound_range_2d,
                "Give a sound a new range box on the ground plane."),
    POOL_METHOD("update_sound_range_3d", kRange3d, pool_update_sound_range_3d,
                "Give a sound a new range box and refresh it with the given rotation."),
    POOL_METHOD("destroy_sound", kSound, pool_destroy_sound, "Reset one item; False if that failed."),
    POOL_METHOD("clean_unused", kSelfOnly, pool_clean_unused, "Remove finished sounds from the pool."),
};

}  // namespace

// Hands out a view of the static array, with no ownership to pass on; the array itself is private
// to its unnamed namespace. Its __init__ is the only row in either table with var_keywords set,
// which is why its parameter table holds self alone.
MethodTable item_methods() { return {kItemMethods, COUNT(kItemMethods)}; }
// These rows are built by POOL_METHOD, which fills in the owner, the parameter count and a false
// var_keywords, so a method taking **kwargs could not be added through that macro.
MethodTable pool_methods() { return {kPoolMethods, COUNT(kPoolMethods)}; }

// Builds the class as a class statement would: fill a namespace, then call type with it. Each
// intermediate object is held by a Ref, so a failure at any step throws, releases what was made so
// far and leaves no half-built class behind. The caller owns the returned reference and does the
// binding into the module itself.
Ref make_class(ModuleState& st, PyObject* module, const char* name, const char* doc, MethodTable table) {
    Ref ns = Ref::checked(PyDict_New());
    Ref module_name = Ref::checked(PyUnicode_FromString("sound_pool"));
    Ref qualname = Ref::checked(PyUnicode_FromString(name));
    Ref docstring = Ref::checked(PyUnicode_FromString(doc));
    // Without this entry, type would take __module__ from the globals of the Python code running
    // at the time, which during an import is the importing code and not this module.
    check_status(PyDict_SetItem(ns.get(), st.name(N::dunder_module), module_name.get()));
    // type takes this entry out of its copy of the namespace and uses it as the class's qualified
    // name; it must be a str, or class creation fails.
    check_status(PyDict_SetItem(ns.get(), st.name(N::dunder_qualname), qualname.get()));
    check_status(PyDict_SetItem(ns.get(), st.name(N::dunder_doc), docstring.get()));
    // All functions are in the namespace before type is called, so the class gets the slot for
    // __init__ as it is created. Table order becomes the order of the methods in the class's
    // __dict__.
    for (int i = 0; i < table.count; ++i) {
        // The row is passed from the static table, not from a local copy, so its address stays
        // good after this loop. The dict takes its own reference and fn drops the one held here
        // when the iteration ends.
        Ref fn = make_function(st, module, table.methods[i]);
        // The key is the row's name, so two rows with the same name would leave just the later
        // one, with no error raised.
        check_status(PyDict_SetItemString(ns.get(), table.methods[i].name, fn.get()));
    }
    // The format makes three arguments: the name, an empty tuple of bases, which gives object as
    // the only base, and the namespace. type copies the namespace, so ns can be released on
    // return, and later changes to that dict would not reach the class.
    return Ref::checked(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s()O", name, ns.get()));
}

}  // namespace sp
