// Per-module state: everything the module's code needs that is a Python
// object lives here, never in C statics, so that each import gets its own.
#pragma once

#include <cstddef>

#include "host/attr_cache.hpp"
#include "host/type_layout.hpp"
#include "names.hpp"
#include "py/ref.hpp"

namespace sp {

struct ModuleState {
    Ref names[kNameCount];

    // Constants the methods pass to the host or compare against.
    Ref int_0, int_1, int_2, int_3, int_5, int_8, int_100, int_2000, int_minus_1, int_minus_2;
    Ref empty_text;
    Ref float_0_0, float_0_05;

    Ref function_type;  // the type of the module's method objects
    Ref item_class;     // SoundPoolItem as made at import
    unsigned int item_class_version = 0;  // its version tag then
    Ref empty_tuple;
    Ref pool_class;     // SoundPool as made at import
    Ref builtins;       // the interpreter's builtins namespace
    Ref play_keywords[4];  // keyword names each kind of play builds its item with
    Ref persistent_keyword;  // ('persistent',)

    PyObject* module_dict = nullptr;  // borrowed: the module owns its namespace

    AttrCaches caches;
    TypeLayouts layouts;
    // What a class with a __getattr__ of its own (and object's
    // __getattribute__) reads attributes with, and object's __getattribute__:
    // such a class reads as object does, calling __getattr__ only when that
    // read raises AttributeError.
    getattrofunc getattr_hook = nullptr;
    Ref getattribute_name;
    PyObject* object_getattribute = nullptr;  // borrowed: object's own dict holds it

    // Whether reading an attribute of the type's instances starts as
    // object.__getattribute__ reads it; `hooked` tells whether a __getattr__
    // of its own follows when that read raises AttributeError.
    bool reads_generically(PyTypeObject* type, bool* hooked) const {
        *hooked = false;
        if (type->tp_getattro == PyObject_GenericGetAttr) return true;
        if (getattr_hook == nullptr || type->tp_getattro != getattr_hook) return false;
        *hooked = true;
        return _PyType_Lookup(type, getattribute_name.get()) == object_getattribute;
    }
    // Where views last found each name in an instance's own attribute dict.
    Py_ssize_t own_dict_entry[kNameCount] = {};
    std::size_t keys_nentries_offset = 0;  // see host/instance_values.h
    bool inline_values = false;  // the interpreter keeps instance storage where attr.hpp reads it
    bool torn_down = false;  // cleared by the collector or at unload; methods refuse to run

    PyObject* name(Name n) const { return names[static_cast<int>(n)].get(); }

    // How many entries a class's shared keys object holds now.
    Py_ssize_t keys_entries(const void* keys) const {
        return *reinterpret_cast<const Py_ssize_t*>(static_cast<const char*>(keys) + keys_nentries_offset);
    }

    int traverse(visitproc visit, void* arg);
    void clear();
};

ModuleState& state_of(PyObject* module);

}  // namespace sp
