// Attribute access and calls on any object (items, pools, host objects),
// always a fresh read at the moment of use.
#pragma once

#include <cstdint>
#include <utility>

#include "host/frame_call.h"
#include "host/inline_values.hpp"
#include "host/slot_members.h"
#include "module_state.hpp"
#include "py/function.hpp"
#include "py/method_def.hpp"
#include "py/num.hpp"
#include "py/ref.hpp"

namespace sp {

Ref get_attr_slow(ModuleState& st, Borrowed obj, Name name);

// The value of obj.name as the instance itself holds it (borrowed), when the
// cache proves that is where the interpreter would find it; else null, and
// the caller takes the interpreter's attribute access.
[[gnu::always_inline]] inline PyObject* peek_attr(ModuleState& st, PyObject* o, Name name) {
    PyTypeObject* type = Py_TYPE(o);
    AttrCacheEntry* c = cached_for(st.caches, name, type);
    if (c == nullptr) return nullptr;
    if (c->kind != AttrCacheEntry::Kind::instance) {
        // Null while a slot is unset: the interpreter's access then raises.
        return c->kind == AttrCacheEntry::Kind::slot ? sp_slot_value(o, c->slot_offset) : nullptr;
    }
    AttrCacheEntry& e = *c;
    // The instance's inline values, as the interpreter keeps them (the
    // layout is checked once at import, or this kind is never cached).
    PyObject* const* values = inline_values_of(o);
    if (values != nullptr && e.hint.index >= 0 &&
        e.hint.keys == reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys) {
        if (PyObject* found = values[e.hint.index]) return found;
    }
    PyObject* value;
    return sp_instance_value(o, st.name(name), &e.hint, &value) == SP_FOUND ? value : nullptr;
}

// obj.name: a fresh read.
[[gnu::always_inline]] inline Ref get_attr(ModuleState& st, Borrowed obj, Name name) {
    if (PyObject* found = peek_attr(st, obj.get(), name)) return Ref::share(found);
    return get_attr_slow(st, obj, name);
}

// obj.first.second (borrowed) when both values are in instance storage, where
// finding them runs no code; else null. The object in between stays borrowed
// only for the moment between the two peeks.
[[gnu::always_inline]] inline PyObject* peek_path(ModuleState& st, PyObject* o, Name first, Name second) {
    PyObject* between = peek_attr(st, o, first);
    return between != nullptr ? peek_attr(st, between, second) : nullptr;
}

// obj.first.second: two fresh reads. Unless both peeks find their values,
// both reads are made again the interpreter's way, the object in between
// held for the second, as the interpreter holds it; a peek runs no code, so
// repeating its read cannot be told apart from making it once.
[[gnu::always_inline]] inline Ref get_path(ModuleState& st, Borrowed obj, Name first, Name second) {
    if (PyObject* found = peek_path(st, obj.get(), first, second)) return Ref::share(found);
    return get_attr(st, get_attr(st, obj, first), second);
}

// The truth of obj.name, `obj.name == None` and `obj.first.second == None`
// (or `!=`), each value a fresh read, tested without taking a reference when
// the test runs no code.
[[gnu::always_inline]] inline bool attr_truthy(ModuleState& st, Borrowed obj, Name name) {
    const int known = truth_without_code(peek_attr(st, obj.get(), name));
    return known >= 0 ? known : truthy(get_attr(st, obj, name));
}

[[gnu::always_inline]] inline bool attr_equals_none(ModuleState& st, Borrowed obj, Name name) {
    const int known = none_test_without_code(peek_attr(st, obj.get(), name), true);
    return known >= 0 ? known : equals_none(get_attr(st, obj, name));
}

[[gnu::always_inline]] inline bool attr_not_equals_none(ModuleState& st, Borrowed obj, Name name) {
    const int known = none_test_without_code(peek_attr(st, obj.get(), name), false);
    return known >= 0 ? known : not_equals_none(get_attr(st, obj, name));
}

[[gnu::always_inline]] inline bool path_equals_none(ModuleState& st, Borrowed obj, Name first, Name second) {
    const int known = none_test_without_code(peek_path(st, obj.get(), first, second), true);
    return known >= 0 ? known : equals_none(get_path(st, obj, first, second));
}

[[gnu::always_inline]] inline bool path_not_equals_none(ModuleState& st, Borrowed obj, Name first, Name second) {
    const int known = none_test_without_code(peek_path(st, obj.get(), first, second), false);
    return known >= 0 ? known : not_equals_none(get_path(st, obj, first, second));
}

// obj.name as a number, for values used only as numbers (no reference is
// kept to an exact int or float).
[[gnu::always_inline]] inline Num get_num(ModuleState& st, Borrowed obj, Name name) {
    if (PyObject* found = peek_attr(st, obj.get(), name)) return Num::value_of(found);
    return Num::of(get_attr_slow(st, obj, name));
}

// The store behind set_attr: false, with the exception set, when it fails.
[[nodiscard]] bool store_attr_slow(ModuleState& st, Borrowed obj, Name name, Ref value);

// store_attr_slow, throwing on failure.
void set_attr_slow(ModuleState& st, Borrowed obj, Name name, Ref value);

// A name the instance already has among its class's shared keys, with no
// descriptor in the type, is stored straight into its inline values, as the
// interpreter's own store does; true when that was done. Otherwise `value`
// still holds its reference.
[[gnu::always_inline]] inline bool store_inline(ModuleState& st, PyObject* o, Name name, Ref& value) {
    PyTypeObject* type = Py_TYPE(o);
    if (type->tp_setattro == PyObject_GenericSetAttr) {
        AttrCacheEntry* c = cached_for(st.caches, name, type);
        if (c != nullptr && c->kind == AttrCacheEntry::Kind::instance && c->hint.index >= 0 &&
            c->hint.keys == reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys) {
            PyObject* handed = value.release();
            if (sp_take_instance_value(o, c->hint.index, handed) != SP_NOT_STORED) return true;
            value = Ref::steal(handed);
        }
    }
    return false;
}

// obj.name = value, handing over the reference `value` holds. The store
// takes the reference, so that the old value is released while only the
// instance holds the new one, as when the interpreter stores a value straight
// off its stack: pass a fresh object (a new host object) this way.
[[gnu::always_inline]] inline void set_attr(ModuleState& st, Borrowed obj, Name name, Ref&& value) {
    if (store_inline(st, obj.get(), name, value)) return;
    set_attr_slow(st, obj, name, std::move(value));
}

// obj.name = value, or false with the exception set when the store fails:
// for guards that drop the error, where unwinding would cost more than the
// whole call.
[[nodiscard, gnu::always_inline]] inline bool try_set_attr(ModuleState& st, Borrowed obj, Name name, Borrowed value) {
    Ref held = Ref::share(value);
    if (store_inline(st, obj.get(), name, held)) return true;
    return store_attr_slow(st, obj, name, std::move(held));
}

// obj.name = value for a value the caller goes on holding.
[[gnu::always_inline]] inline void set_attr(ModuleState& st, Borrowed obj, Name name, Borrowed value) {
    set_attr(st, obj, name, Ref::share(value));
}

// Whether the instance provably holds no attribute named by entry `e`: it
// keeps its values inline and the name is not among its class's shared keys,
// which have not grown since the entry looked.
[[gnu::always_inline]] inline bool surely_not_on_instance(const ModuleState& st, PyObject* o,
                                                          const AttrCacheEntry& e) {
    auto* keys = reinterpret_cast<PyHeapTypeObject*>(Py_TYPE(o))->ht_cached_keys;
    return inline_values_of(o) != nullptr && e.hint.index < 0 && e.hint.keys == keys && st.keys_entries(keys) == e.hint.nentries;
}

Ref own_method_slow(ModuleState& st, Borrowed self, Name name, MethodBody expected);

// The module's own method `name` of `self` (the method object, held), when
// reading `self.name` finds exactly that method, unreplaced on the instance
// or in a subclass, with body `expected`; empty otherwise. Callers may then
// run the body directly.
[[gnu::always_inline]] inline Ref own_method(ModuleState& st, Borrowed self, Name name, MethodBody expected) {
    PyObject* o = self.get();
    PyTypeObject* type = Py_TYPE(o);
    AttrCacheEntry* c = cached_for(st.caches, name, type);
    if (c != nullptr && c->kind == AttrCacheEntry::Kind::own_method && c->body == reinterpret_cast<void*>(expected)) {
        if (surely_not_on_instance(st, o, *c)) return Ref::share(c->descr);
    }
    return own_method_slow(st, self, name, expected);
}

inline const Function* as_method(const Ref& method) { return reinterpret_cast<const Function*>(method.get()); }

Ref class_function_slow(ModuleState& st, Borrowed obj, Name name);

// The Python function that reading obj.name would bind as a method (found in
// the type, not shadowed on the instance), held; empty otherwise.
[[gnu::always_inline]] inline Ref class_function(ModuleState& st, Borrowed obj, Name name) {
    PyObject* o = obj.get();
    PyTypeObject* type = Py_TYPE(o);
    AttrCacheEntry* c = cached_for(st.caches, name, type);
    if (c != nullptr && c->kind == AttrCacheEntry::Kind::py_function) {
        if (c->no_dict || surely_not_on_instance(st, o, *c)) return Ref::share(c->descr);
    }
    return class_function_slow(st, obj, name);
}

// Whether obj is None, an exact int, True or False (what a failed play
// returns, or what a game holds before it plays), and its type has nothing
// named `name`. Those types keep no attributes of their instances, so
// storing or looking up obj.name then raises AttributeError and runs no
// code: a guard that would only drop that error can skip making it.
[[gnu::always_inline]] inline bool surely_lacks(ModuleState& st, PyObject* o, Name name) {
    if (o != Py_None && !PyLong_CheckExact(o) && !PyBool_Check(o)) return false;
    return _PyType_Lookup(Py_TYPE(o), st.name(name)) == nullptr;
}

// obj.name(args...), or null with the exception set when the look-up or
// the call fails: for guards that drop the error, where unwinding would cost
// more than the whole call.
template <typename... A>
[[gnu::always_inline]] inline Ref try_call_method(ModuleState& st, Borrowed obj, Name name, A... args) {
    PyObject* argv[] = {nullptr, obj.get(), Borrowed(args).get()...};
    constexpr size_t n = (sizeof...(A) + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET;
    if (Ref fn = class_function(st, obj, name)) {
        return Ref::steal(sp_call(fn.get(), argv + 1, sizeof...(A) + 1));
    }
    return Ref::steal(PyObject_VectorcallMethod(st.name(name), argv + 1, n, nullptr));
}

// obj.name(args...)
template <typename... A>
[[gnu::always_inline]] inline Ref call_method(ModuleState& st, Borrowed obj, Name name, A... args) {
    Ref result = try_call_method(st, obj, name, args...);
    if (!result) raise_error();
    return result;
}

// callable(args...)
template <typename... A>
Ref call(Borrowed callable, A... args) {
    PyObject* argv[] = {nullptr, Borrowed(args).get()...};
    return Ref::checked(sp_call(callable.get(), argv + 1, sizeof...(A)));
}

// callable(*argv) with argv of n borrowed objects; argv[-1] must be writable.
inline Ref call_vector(Borrowed callable, PyObject** argv, size_t n) {
    return Ref::checked(sp_call(callable.get(), argv, n));
}

// obj.name, read the way a call written `obj.name(args...)` reads it: before
// the call's arguments. A plain function of obj's class is held unbound, so
// no bound method is made and the call enters it directly; anything else is
// the attribute's value, called as it is.
class HostMethod {
public:
    HostMethod(ModuleState& st, Ref obj, Name name) : self_(std::move(obj)) {
        if (Ref fn = class_function(st, self_, name)) {
            fn_ = std::move(fn);
        } else {
            fn_ = get_attr(st, self_, name);
            self_ = Ref();
        }
    }

    template <typename... A>
    Ref operator()(A... args) const {
        if (self_) {
            PyObject* argv[] = {nullptr, self_.get(), Borrowed(args).get()...};
            return Ref::checked(sp_call(fn_.get(), argv + 1, sizeof...(A) + 1));
        }
        return call(fn_, args...);
    }

private:
    Ref self_;  // the object the function is called on; empty for a value
    Ref fn_;
};

// self.name(args...), running the module's own body directly when the look-up
// finds it unreplaced (see own_method). Throwing picks how a failure of the
// call by name is reported: thrown, or left set with an empty Ref as
// try_call_method leaves it. The body run directly always throws.
template <bool Throwing, typename... A>
[[gnu::always_inline]] inline Ref own_or_by_name(ModuleState& st, Borrowed self, Name name, MethodBody expected,
                                                 const A&... args) {
    if (Ref method = own_method(st, self, name, expected)) {
        PyObject* argv[] = {self.get(), Borrowed(args).get()...};
        return invoke_direct(*as_method(method), Args{argv});
    }
    if constexpr (Throwing) return call_method(st, self, name, args...);
    else return try_call_method(st, self, name, args...);
}

template <typename... A>
[[gnu::always_inline]] inline Ref call_own(ModuleState& st, Borrowed self, Name name, MethodBody expected, A... args) {
    return own_or_by_name<true>(st, self, name, expected, args...);
}

// call_own for guards that drop the error, where unwinding would cost more
// than the whole call.
template <typename... A>
[[gnu::always_inline]] inline Ref try_call_own(ModuleState& st, Borrowed self, Name name, MethodBody expected, A... args) {
    return own_or_by_name<false>(st, self, name, expected, args...);
}

// self.name, looked up before the call's arguments are read (as a call
// written `self.name(args...)` does): the module's own method body when the
// look-up finds it unreplaced, else the attribute itself.
class MethodRef {
public:
    MethodRef(ModuleState& st, Borrowed self, Name name, MethodBody expected) : self_(self) {
        // Held from the look-up on, as a bound method would hold it: reading
        // the arguments may run code that deletes it from its class.
        bound_ = own_method(st, self, name, expected);
        if (bound_) {
            direct_ = as_method(bound_);
        } else {
            bound_ = get_attr(st, self, name);
        }
    }

    template <typename... A>
    Ref operator()(A... args) const {
        if (direct_) {
            PyObject* argv[] = {self_.get(), Borrowed(args).get()...};
            return invoke_direct(*direct_, Args{argv});
        }
        return call(bound_, args...);
    }

    const Function* direct() const { return direct_; }

private:
    Borrowed self_;
    const Function* direct_ = nullptr;
    Ref bound_;  // the method object when direct_ is set, else the attribute
};

}  // namespace sp
