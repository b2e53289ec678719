// Listener movement: store the listener in the pool and refresh every item.
#include "host/attr.hpp"
#include "host/module_names.hpp"
#include "item/item.hpp"
#include "pool/pool.hpp"
#include "pool/walk.hpp"

namespace sp {

// update_listener_3d(self, listener_x, listener_y, listener_z, rotation)
Ref pool_update_listener_3d(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    // The height read from g lives only for the sum, as in `z += g.aim`.
    Ref z = Ref::checked(
        PyNumber_InPlaceAdd(a[3].get(), module_attr(st, Name::g, Name::aim).get()));
    if (check_size(PyObject_Size(get_attr(st, self, Name::items).get())) == 0) return Ref::share(Py_None);
    set_attr(st, self, Name::last_listener_x, a[1]);
    set_attr(st, self, Name::last_listener_y, a[2]);
    set_attr(st, self, Name::last_listener_z, z);
    set_attr(st, self, Name::last_rotation, a[4]);
    // Read afresh for each item, and held until the next read, as a loop's
    // local variable would be.
    Ref max_distance;
    walk_by_position(get_attr(st, self, Name::items), [&](Borrowed item) {
        max_distance = get_attr(st, self, Name::max_distance);
        call_own(st, item, Name::update, item_update, a[1], a[2], z, a[4], max_distance);
    });
    return Ref::share(Py_None);
}

// update_listener_1d(self, listener_x)
Ref pool_update_listener_1d(ModuleState& st, const Args& a) {
    Borrowed zero = st.int_0;
    call_own(st, a[0], Name::update_listener_3d, pool_update_listener_3d, a[1], zero, zero, zero);
    return Ref::share(Py_None);
}

// update_listener_2d(self, listener_x, listener_y)
Ref pool_update_listener_2d(ModuleState& st, const Args& a) {
    Borrowed zero = st.int_0;
    call_own(st, a[0], Name::update_listener_3d, pool_update_listener_3d, a[1], a[2], zero, zero);
    return Ref::share(Py_None);
}

}  // namespace sp
