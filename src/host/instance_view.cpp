#include "host/instance_view.hpp"

namespace sp {

const TypeLayout* fill_layout(ModuleState& st, PyTypeObject* type) {
    TypeLayouts& all = st.layouts;
    TypeLayout* layout = nullptr;
    for (TypeLayout& l : all.slots) {
        if (l.type == type) layout = &l;  // an outdated entry for the same type
    }
    if (layout == nullptr) layout = &all.slots[all.next++ % TypeLayouts::kSlots];
    layout->type = nullptr;

    // Gives the type a version tag if it has none.
    (void)_PyType_Lookup(type, st.name(Name::handle));
    if (!(type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) || type->tp_version_tag == 0) return nullptr;
    void* keys = sp_has_managed_values(type) ? reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys : nullptr;
    layout->usable = st.inline_values && type->tp_getattro == PyObject_GenericGetAttr && keys != nullptr;
    layout->generic_setattr = type->tp_setattro == PyObject_GenericSetAttr;
    layout->keys = keys;
    layout->nentries =
        keys ? *reinterpret_cast<const Py_ssize_t*>(static_cast<const char*>(keys) + st.keys_nentries_offset) : 0;
    if (layout->usable) {
        for (int i = 0; i < kNameCount; ++i) {
            PyObject* name = st.names[i].get();
            // A name with a descriptor in the type is never read from the instance.
            PyObject* descr = _PyType_Lookup(type, name);
            layout->index[i] = static_cast<std::int16_t>(descr ? -1 : sp_key_index(keys, name));
        }
    }
    layout->type = type;
    layout->version = type->tp_version_tag;
    return layout;
}

}  // namespace sp
