#include "host/instance_view.hpp"

#include <algorithm>
#include <iterator>

namespace sp {
namespace {

TypeLayout* slot_for(TypeLayouts& all, PyTypeObject* type) {
    for (TypeLayout& l : all.slots) {
        if (l.type == type) return &l;  // an outdated entry for the same type
    }
    return &all.slots[all.next++ % TypeLayouts::kSlots];
}

}  // namespace

TypeLayout* fill_layout(ModuleState& st, PyTypeObject* type) {
    if (!PyUnstable_Type_AssignVersionTag(type) || !(type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)) return nullptr;
    const unsigned int version = type->tp_version_tag;

    TypeLayout fresh;
    // The table's names are looked up in the type as views first read them.
    // A class dict with a key that is not a str would run that key's __eq__
    // during such a look-up, so such a type is read the interpreter's way
    // throughout.
    bool hooked = false;
    fresh.usable = st.inline_values && sp_has_managed_values(type) &&
                   reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys != nullptr &&
                   sp_type_lookups_run_no_code(type) && st.reads_generically(type, &hooked);
    fresh.generic_setattr = type->tp_setattro == PyObject_GenericSetAttr;
    if (fresh.usable) {
        // Every dict searched holds only str keys, so no look-up runs code.
        void* keys = reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys;
        fresh.keys = keys;
        fresh.nentries = st.keys_entries(keys);
        std::fill(std::begin(fresh.index), std::end(fresh.index), kUnresolved);
    }
    fresh.type = type;
    fresh.version = version;
    TypeLayout* slot = slot_for(st.layouts, type);
    *slot = fresh;
    return slot;
}

std::int16_t resolve_entry(ModuleState& st, TypeLayout& layout, Name name) {
    // Runs only while a view of this layout stands: the type and its keys are
    // as they were when the view checked them. A class dict written behind
    // the type's back (through gc.get_referents) may have taken a key that is
    // not a str since the layout was made, with no new version; the name then
    // stays unplaced and is read the interpreter's way.
    if (!sp_type_lookups_run_no_code(layout.type)) return -1;
    PyObject* text = st.name(name);
    // A name with a descriptor in the type is never read from the instance.
    const Py_ssize_t ix = _PyType_Lookup(layout.type, text) ? -1 : sp_key_index(layout.keys, text);
    return layout.index[static_cast<int>(name)] = static_cast<std::int16_t>(ix);
}

}  // namespace sp
