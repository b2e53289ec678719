// SoundPoolItem: one sound of a pool. The bodies of its five methods.
#pragma once

#include "module_state.hpp"
#include "py/method_def.hpp"
#include "py/num.hpp"

namespace sp {

Ref item_init(ModuleState& st, const Args& a);
Ref item_reset(ModuleState& st, const Args& a);
Ref item_update(ModuleState& st, const Args& a);
Ref item_update_listener_position(ModuleState& st, const Args& a);
Ref item_get_total_distance(ModuleState& st, const Args& a);

// Runs the constructor body on an existing item with the given keywords
// (names borrowed, any order), as `item.__init__(**keywords)` would.
void init_item_record(ModuleState& st, Borrowed self, PyObject* const* names, PyObject* const* values,
                      Py_ssize_t count);

}  // namespace sp
