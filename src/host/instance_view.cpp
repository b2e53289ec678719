#include "host/instance_view.hpp"

namespace sp {
namespace {

TypeLayout* slot_for(TypeLayouts& all, PyTypeObject* type) {
    for (TypeLayout& l : all.slots) {
        if (l.type == type) return &l;  // an outdated entry for the same type
    }
    return &all.slots[all.next++ % TypeLayouts::kSlots];
}

}  // namespace

const TypeLayout* fill_layout(ModuleState& st, PyTypeObject* type) {
    if (!PyUnstable_Type_AssignVersionTag(type) || !(type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)) return nullptr;
    const unsigned int version = type->tp_version_tag;

    TypeLayout fresh;
    // The table needs every name looked up in the type. A class dict with a
    // key that is not a str would run that key's __eq__ for names the code
    // never reads, so such a type is read the interpreter's way throughout.
    fresh.usable = st.inline_values && type->tp_getattro == PyObject_GenericGetAttr && sp_has_managed_values(type) &&
                   reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys != nullptr &&
                   sp_type_lookups_run_no_code(type);
    fresh.generic_setattr = type->tp_setattro == PyObject_GenericSetAttr;
    if (fresh.usable) {
        // No code runs from here on: every dict searched holds only str keys.
        void* keys = reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys;
        fresh.keys = keys;
        fresh.nentries = st.keys_entries(keys);
        for (int i = 0; i < kNameCount; ++i) {
            PyObject* name = st.names[i].get();
            // A name with a descriptor in the type is never read from the instance.
            fresh.index[i] = static_cast<std::int16_t>(_PyType_Lookup(type, name) ? -1 : sp_key_index(keys, name));
        }
    }
    fresh.type = type;
    fresh.version = version;
    TypeLayout* slot = slot_for(st.layouts, type);
    *slot = fresh;
    return slot;
}

}  // namespace sp
