// Inline caches for attribute access. Each entry remembers, for one name, a
// type (by identity and version tag) and what a read of that name on its
// instances amounts to: a look in the instance's own storage (no descriptor
// in the type), a look in a module's namespace, the module's own method, a
// method written in Python, a __slots__ member's place in the instance, or a
// property, whose getter or setter is called directly.
// Entries hold no references: a type that changes or dies gets a new version
// tag, which no entry matches.
#pragma once

#include <cstdint>

#include "host/dict_version.hpp"
#include "host/instance_values.h"
#include "names.hpp"

namespace sp {

struct AttrCacheEntry {
    enum class Kind : std::uint8_t { generic, instance, module, own_method, py_function, slot, property };
    PyTypeObject* type = nullptr;
    unsigned int version = 0;
    Kind kind = Kind::generic;
    bool no_dict = false;         // the type's instances have no attribute dictionary
    Py_ssize_t slot_offset = 0;   // for Kind::slot: where instances keep the value
    PyObject* descr = nullptr;  // borrowed: kept alive by the type while its version holds
    void* body = nullptr;       // for Kind::own_method: the method's body
    sp_slot_hint hint{nullptr, -1, 0, -1};
    DictHit module_hit;  // for Kind::module: the last value found in a module's namespace
};

struct AttrCaches {
    // Several ways per name: the same name is often read on a few kinds of
    // object in turn (an effect's properties on reverb and EAX reverb
    // effects, the items of a game's own subclasses in one pool).
    static constexpr int kWays = 4;
    AttrCacheEntry entries[kNameCount][kWays];
    DictHit module_names[kNameCount];  // module-level names found in the module's own namespace
};

// The entry for `name` that describes `type` as it is now, if either of the
// first two ways does: the look-up inlined into every read. The slow path
// also looks through the later ways (attr.cpp).
inline AttrCacheEntry* cached_for(AttrCaches& caches, Name name, PyTypeObject* type) {
    AttrCacheEntry* ways = caches.entries[static_cast<int>(name)];
    // A modified type's tag drops to 0, which no entry holds.
    if (ways[0].type == type && ways[0].version == type->tp_version_tag) return &ways[0];
    if (ways[1].type == type && ways[1].version == type->tp_version_tag) return &ways[1];
    return nullptr;
}

}  // namespace sp
