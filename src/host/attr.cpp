#include "host/attr.hpp"

#include "host/property_access.h"
#include "host/slot_members.h"
#include "py/function.hpp"

namespace sp {
namespace {

using Kind = AttrCacheEntry::Kind;

void fill(ModuleState& st, AttrCacheEntry& e, PyTypeObject* type, PyObject* name) {
    e.type = nullptr;
    e.kind = Kind::generic;
    e.descr = nullptr;
    e.body = nullptr;
    e.hint = sp_slot_hint{nullptr, -1, 0, -1};
    e.no_dict = false;
    e.slot_offset = 0;
    if (!PyUnstable_Type_AssignVersionTag(type) || !(type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)) return;
    e.type = type;
    e.version = type->tp_version_tag;
    // A key of a class dict that is not a str runs its __eq__ during a
    // look-up, and that code could change the type, the object or this very
    // entry: such a type is read the interpreter's way (a generic entry), and
    // the look-up below runs no code.
    if (!sp_type_lookups_run_no_code(type)) return;
    PyObject* descr = _PyType_Lookup(type, name);  // borrowed
    bool hooked = false;
    if (!st.reads_generically(type, &hooked)) {
        if (type == &PyModule_Type && descr == nullptr) e.kind = Kind::module;
        return;
    }
    const bool inline_values = st.inline_values && sp_has_managed_values(type);
    e.no_dict = sp_has_no_instance_dict(type);
    if (descr == nullptr) {
        if (inline_values) e.kind = Kind::instance;
    } else if (inline_values && Py_IS_TYPE(descr, reinterpret_cast<PyTypeObject*>(st.function_type.get()))) {
        e.kind = Kind::own_method;
        e.descr = descr;
        e.body = reinterpret_cast<void*>(reinterpret_cast<const Function*>(descr)->method->body);
    } else if ((inline_values || e.no_dict) && PyFunction_Check(descr)) {
        e.kind = Kind::py_function;  // a method written in Python, as host classes have
        e.descr = descr;
    } else if (Py_ssize_t offset = sp_slot_offset(descr, type); offset > 0) {
        // A data descriptor: it wins over anything the instance holds.
        e.kind = Kind::slot;
        e.slot_offset = offset;
    } else if (Py_IS_TYPE(descr, &PyProperty_Type) && !hooked) {
        // A data descriptor as well. Not with a __getattr__: an
        // AttributeError from the getter goes on to that.
        e.kind = Kind::property;
        e.descr = descr;
    }
}

// The newest type in the first way; the oldest drops out.
[[gnu::noinline]] AttrCacheEntry& newest_entry(ModuleState& st, PyTypeObject* type, Name name) {
    AttrCacheEntry* ways = st.caches.entries[static_cast<int>(name)];
    for (int i = AttrCaches::kWays - 1; i > 0; --i) ways[i] = ways[i - 1];
    fill(st, ways[0], type, st.name(name));
    return ways[0];
}

AttrCacheEntry& entry_for(ModuleState& st, PyTypeObject* type, Name name) {
    if (AttrCacheEntry* hit = cached_for(st.caches, name, type)) return *hit;
    AttrCacheEntry* ways = st.caches.entries[static_cast<int>(name)];
    for (int i = 2; i < AttrCaches::kWays; ++i) {
        if (ways[i].type == type && ways[i].version == type->tp_version_tag) return ways[i];
    }
    return newest_entry(st, type, name);
}

}  // namespace

Ref get_attr_slow(ModuleState& st, Borrowed obj, Name name) {
    PyObject* o = obj.get();
    AttrCacheEntry& e = entry_for(st, Py_TYPE(o), name);
    PyObject* value = nullptr;
    if (e.kind == Kind::instance) {
        if (sp_instance_value(o, st.name(name), &e.hint, &value) == SP_FOUND) return Ref::share(value);
    } else if (e.kind == Kind::slot) {
        if (PyObject* held = sp_slot_value(o, e.slot_offset)) return Ref::share(held);
    } else if (e.kind == Kind::property) {
        // Held through the call, as the interpreter holds the property: the
        // getter may take the property off its class.
        if (PyObject* getter = sp_property_getter(e.descr)) return call(Ref::share(getter), obj);
    } else if (e.kind == Kind::module) {
        PyObject* dict = PyModule_GetDict(o);
        if (PyObject* hit = e.module_hit.find(dict)) return Ref::share(hit);
        value = PyDict_GetItemWithError(dict, st.name(name));
        if (value != nullptr) {
            e.module_hit.remember(dict, value);
            return Ref::share(value);
        }
        if (PyErr_Occurred()) throw PyError();
    }
    return Ref::checked(PyObject_GetAttr(o, st.name(name)));
}

bool store_attr_slow(ModuleState& st, Borrowed obj, Name name, Ref value) {
    PyObject* o = obj.get();
    PyTypeObject* type = Py_TYPE(o);
    if (type->tp_setattro == PyObject_GenericSetAttr) {
        AttrCacheEntry& e = entry_for(st, type, name);
        if (e.kind == Kind::slot) {
            sp_take_slot(o, e.slot_offset, value.release());
            return true;
        }
        if (e.kind == Kind::property) {
            if (PyObject* setter = sp_property_setter(e.descr)) {
                // Held through the call, as the interpreter holds the property.
                Ref held = Ref::share(setter);
                PyObject* argv[] = {nullptr, o, value.get()};
                return static_cast<bool>(Ref::steal(sp_call(setter, argv + 1, 2)));
            }
        }
        if (e.kind == Kind::instance) {
            void* keys = reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys;
            if (e.hint.keys != keys || e.hint.index < 0) {
                e.hint.keys = keys;
                e.hint.index = sp_key_index(keys, st.name(name));
                e.hint.nentries = -1;  // a read re-checks the keys before trusting an absence
            }
            // No descriptor in the type: the value goes to the instance's
            // storage, where it already has an entry among the shared keys.
            if (e.hint.index >= 0) {
                PyObject* handed = value.release();
                if (sp_take_instance_value(o, e.hint.index, handed) != SP_NOT_STORED) return true;
                value = Ref::steal(handed);
            }
        }
    }
    return PyObject_SetAttr(o, st.name(name), value.get()) == 0;
}

void set_attr_slow(ModuleState& st, Borrowed obj, Name name, Ref value) {
    if (!store_attr_slow(st, obj, name, std::move(value))) raise_error();
}

namespace {

// Whether obj's own storage has no attribute `name`, so that reading obj.name
// finds the class's attribute. An attribute dictionary whose look-up could
// run code (keys of other types than str) answers "unknown", and the caller
// then takes the interpreter's own access.
bool not_on_instance(ModuleState& st, PyObject* o, Name name, AttrCacheEntry& e) {
    PyObject* shadow = nullptr;
    return sp_instance_value(o, st.name(name), &e.hint, &shadow) == SP_ABSENT;
}

}  // namespace

Ref class_function_slow(ModuleState& st, Borrowed obj, Name name) {
    PyObject* o = obj.get();
    AttrCacheEntry& e = entry_for(st, Py_TYPE(o), name);
    if (e.kind != Kind::py_function) return Ref();
    Ref held = Ref::share(e.descr);
    if (!e.no_dict && !not_on_instance(st, o, name, e)) return Ref();
    return held;
}

Ref own_method_slow(ModuleState& st, Borrowed self, Name name, MethodBody expected) {
    PyObject* o = self.get();
    AttrCacheEntry& e = entry_for(st, Py_TYPE(o), name);
    if (e.kind != Kind::own_method) return Ref();
    if (reinterpret_cast<const Function*>(e.descr)->method->body != expected) return Ref();
    Ref held = Ref::share(e.descr);
    // An attribute of that name on the instance itself takes the method's place.
    if (!not_on_instance(st, o, name, e)) return Ref();
    return held;
}

}  // namespace sp
