// A view of one instance's own attribute storage, for a run of reads with no
// Python code in between: the type, its version and its shared keys are
// checked once, and each read is then an index into the instance's values.
// Every read that cannot be served that way goes through the interpreter's
// attribute access and ends the view (it may have run Python code), so the
// rest of the run takes the generic path too.
#pragma once

#include <cstdint>

#include "host/attr.hpp"
#include "module_state.hpp"

namespace sp {

// The type's layout made anew (null when the type can have no version tag).
// Runs no Python code.
TypeLayout* fill_layout(ModuleState& st, PyTypeObject* type);

// Works out and records where `name` sits for the layout's type, or -1.
// Runs no Python code.
[[gnu::noinline, gnu::cold]] std::int16_t resolve_entry(ModuleState& st, TypeLayout& layout, Name name);

class InstanceView {
public:
    InstanceView(ModuleState& st, Borrowed obj) : st_(st), obj_(obj.get()) { index_ = find(); }

    // The value as stored on the instance (borrowed), or null.
    PyObject* peek(Name name) const {
        PyObject* const* stored = values();
        if (stored == nullptr) return nullptr;
        const std::int16_t ix = index_of(name);
        return ix < 0 ? nullptr : stored[ix];
    }

    // The instance's values array, or null when the view has ended or the
    // storage has moved to a dict. Valid only until Python code next runs.
    PyObject* const* values() const {
        if (index_ == nullptr) return nullptr;
        // Read afresh: the storage may have moved to a dict.
        return inline_values_of(obj_);
    }

    // values(), or else the values of the dict the instance was given by
    // vars() or a read of __dict__, while that dict still shares the class's
    // keys and so is indexed alike. For reading only: set() stores into
    // inline values alone. Out of line, for the paths that found no values.
    [[gnu::noinline]] PyObject* const* any_values() const {
        if (index_ == nullptr) return nullptr;
        if (PyObject* const* inline_values = values()) return inline_values;
        return sp_split_dict_values(obj_);
    }

    // Where `name` sits in values(), or a negative number when it is not
    // there or not yet looked for (peek_resolved looks); only while the view
    // stands.
    std::int16_t index_of(Name name) const { return index_[static_cast<int>(name)]; }

    Ref get(Name name) {
        if (PyObject* v = peek(name)) [[likely]] return Ref::share(v);
        return get_slow(name);
    }

    Num num(Name name) {
        PyObject* v = peek(name);
        if (v == nullptr) [[unlikely]] return num_slow(name);
        Num n = Num::value_of(v);
        if (!n.fast()) index_ = nullptr;  // arithmetic on it may run Python code
        return n;
    }

    bool truth(Name name) {
        if (const int known = truth_without_code(peek(name)); known >= 0) [[likely]] return known;
        return truth_slow(name);
    }

    // `coordinate - range` or `coordinate + range`, both read afresh.
    Num bound(Name coordinate, Name range, bool add) {
        Num c = num(coordinate);
        Num r = num(range);
        if (!c.fast() || !r.fast()) index_ = nullptr;
        return add ? num_add(c, r) : num_sub(c, r);
    }

    // obj.name = value, straight into the instance's storage when the type
    // has nothing to say about that name. The reference `value` holds is
    // handed over, as set_attr's is.
    void set(Name name, Ref&& value) {
        if (index_ != nullptr && store_direct_) {
            std::int16_t ix = index_of(name);
            if (ix == kUnresolved) ix = resolve_entry(st_, *layout_, name);
            if (ix >= 0) {
                PyObject* handed = value.release();
                const int done = sp_take_instance_value(obj_, ix, handed);
                if (done == SP_STORED) return;
                if (done == SP_STORED_RELEASED) {
                    index_ = nullptr;  // releasing the old value may have run Python code
                    return;
                }
                value = Ref::steal(handed);
            }
        }
        index_ = nullptr;
        set_attr(st_, obj_, name, std::move(value));
    }

    void set(Name name, Borrowed value) { set(name, Ref::share(value)); }

    void end() { index_ = nullptr; }

    // The value as the instance stores it, in its values or in a dict of its
    // own (borrowed), or null; the name is placed first if need be. Only
    // while the view stands.
    PyObject* peek_stored(Name name) const { return peek_resolved(name); }

private:
    // The value of a name peek did not find: where the layout has not yet
    // looked for the name, it looks now, and a dict given to the instance is
    // read as its values would be; else the view ends and the interpreter
    // reads it. Out of line, so that reads of names already placed pay
    // nothing for the rest.
    PyObject* peek_resolved(Name name) const {
        if (index_ == nullptr) return nullptr;
        std::int16_t ix = index_of(name);
        if (ix == kUnresolved) ix = resolve_entry(st_, *layout_, name);
        if (ix < 0) return nullptr;
        if (own_pairs_ == nullptr) {
            if (PyObject* const* stored = any_values()) return stored[ix];
            own_pairs_ = sp_own_dict_pairs(obj_, &own_count_);
            if (own_pairs_ == nullptr) return nullptr;
        }
        // The type has nothing of that name, so a dict of the instance's own
        // (more attributes than the class's shared keys took) holds its value.
        return own_dict_value(name);
    }

    // The entry where views last found the name is tried first: instances
    // filled alike keep a name at the same entry. Names set through setattr
    // are interned, so a key that is the name itself is the one a look-up
    // finds; an equal string made at run time is left to the interpreter.
    PyObject* own_dict_value(Name name) const {
        PyObject* key = st_.name(name);
        Py_ssize_t& hint = st_.own_dict_entry[static_cast<int>(name)];
        if (hint >= own_count_ || own_pairs_[2 * hint] != key) {
            Py_ssize_t i = 0;
            while (i < own_count_ && own_pairs_[2 * i] != key) ++i;
            if (i == own_count_) return nullptr;
            hint = i;
        }
        return own_pairs_[2 * hint + 1];
    }

    [[gnu::noinline]] Ref get_slow(Name name) {
        if (PyObject* v = peek_resolved(name)) return Ref::share(v);
        index_ = nullptr;
        return get_attr(st_, obj_, name);
    }

    [[gnu::noinline]] Num num_slow(Name name) {
        if (PyObject* v = peek_resolved(name)) {
            Num n = Num::value_of(v);
            if (!n.fast()) index_ = nullptr;
            return n;
        }
        index_ = nullptr;
        return Num::of(get_attr(st_, obj_, name));
    }

    [[gnu::noinline]] bool truth_slow(Name name) {
        PyObject* v = peek(name);
        if (v == nullptr) v = peek_resolved(name);
        if (const int known = truth_without_code(v); known >= 0) return known;
        Ref held = v ? Ref::share(v) : get_attr(st_, obj_, name);
        index_ = nullptr;
        return truthy(held);
    }

    const std::int16_t* find() {
        PyTypeObject* type = Py_TYPE(obj_);
        TypeLayout* found = nullptr;
        for (TypeLayout& layout : st_.layouts.slots) {
            if (layout.type == type && layout.version == type->tp_version_tag && layout.version != 0) {
                // Only a usable layout is of a heap type, which has shared keys to compare.
                if (!layout.usable) {
                    found = &layout;
                } else {
                    void* keys = reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys;
                    if (layout.keys == keys && st_.keys_entries(keys) == layout.nentries) found = &layout;
                }
                break;
            }
        }
        if (found == nullptr) found = fill_layout(st_, type);
        if (found == nullptr || !found->usable) return nullptr;
        store_direct_ = found->generic_setattr;
        layout_ = found;
        return found->index;
    }


    ModuleState& st_;
    PyObject* obj_;
    const std::int16_t* index_;  // the layout's index; null once the view has ended
    TypeLayout* layout_ = nullptr;
    bool store_direct_ = false;
    // The entries of the instance's own dict, once a read has found them;
    // no code runs while the view stands, so they stay where they are.
    mutable PyObject* const* own_pairs_ = nullptr;
    mutable Py_ssize_t own_count_ = 0;
};

}  // namespace sp
