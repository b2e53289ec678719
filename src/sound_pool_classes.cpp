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

#define PARAMS(id, ...) constexpr Param id[] = {P::req(N::self), __VA_ARGS__};
#define COUNT(id) static_cast<int>(sizeof(id) / sizeof(id[0]))

// --- SoundPoolItem -------------------------------------------------------
constexpr Param kSelfOnly[] = {P::req(N::self)};
PARAMS(kItemUpdate, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z), P::req(N::rotation),
       P::req(N::max_distance))
PARAMS(kItemPlace, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z), P::req(N::rotation))
PARAMS(kItemDistance, P::req(N::listener_x), P::req(N::listener_y), P::req(N::listener_z))

const MethodSpec kItemMethods[] = {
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

const MethodSpec kPoolMethods[] = {
    {"__init__", "SoundPool", "Build an empty pool with its maximum distance and steps.", kPoolInit,
     COUNT(kPoolInit), false, pool_init},
    {"clean_unused", "SoundPool", "Remove finished sounds from the pool.", kSelfOnly, 1, false, pool_clean_unused},
};

}  // namespace

MethodTable item_methods() { return {kItemMethods, COUNT(kItemMethods)}; }
MethodTable pool_methods() { return {kPoolMethods, COUNT(kPoolMethods)}; }

Ref make_class(ModuleState& st, PyObject* module, const char* name, const char* doc, MethodTable table) {
    Ref ns = Ref::checked(PyDict_New());
    Ref module_name = Ref::checked(PyUnicode_FromString("sound_pool"));
    Ref qualname = Ref::checked(PyUnicode_FromString(name));
    Ref docstring = Ref::checked(PyUnicode_FromString(doc));
    check_status(PyDict_SetItem(ns.get(), st.name(N::dunder_module), module_name.get()));
    check_status(PyDict_SetItem(ns.get(), st.name(N::dunder_qualname), qualname.get()));
    check_status(PyDict_SetItem(ns.get(), st.name(N::dunder_doc), docstring.get()));
    for (int i = 0; i < table.count; ++i) {
        Ref fn = make_function(st, module, table.methods[i]);
        check_status(PyDict_SetItemString(ns.get(), table.methods[i].name, fn.get()));
    }
    return Ref::checked(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s()O", name, ns.get()));
}

}  // namespace sp
