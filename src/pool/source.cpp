// Source movement and reconfiguration: new values on the item, then one
// refresh against the listener the pool stored.
#include "host/attr.hpp"
#include "host/report.hpp"
#include "item/handle_access.hpp"
#include "item/item.hpp"
#include "pool/pool.hpp"

namespace sp {
namespace {

// s.update(stored listener, rotation, pool.max_distance); `rotation` null
// means the pool's stored rotation.
void refresh_stored(ModuleState& st, Borrowed pool, Borrowed s, Borrowed rotation) {
    MethodRef update(st, s, Name::update, item_update);
    Ref lx = get_attr(st, pool, Name::last_listener_x);
    Ref ly = get_attr(st, pool, Name::last_listener_y);
    Ref lz = get_attr(st, pool, Name::last_listener_z);
    Ref stored;
    if (!rotation) {
        stored = get_attr(st, pool, Name::last_rotation);
        rotation = stored;
    }
    Ref max_distance = get_attr(st, pool, Name::max_distance);
    update(lx, ly, lz, rotation, max_distance);
}


}  // namespace

// update_sound_3d(self, s, x, y, z)
Ref pool_update_sound_3d(ModuleState& st, const Args& a) {
    // A failed play's -1 or -2 (or None), kept and moved every frame.
    if (surely_lacks(st, a[1].get(), Name::x)) return Ref::share(Py_False);
    const bool done = run_discarding_errors([&] {
        // Other objects that take no `x` fail here.
        if (!try_set_attr(st, a[1], Name::x, a[2])) return false;
        set_attr(st, a[1], Name::y, a[3]);
        set_attr(st, a[1], Name::z, a[4]);
        refresh_stored(st, a[0], a[1], nullptr);
        return true;
    });
    return Ref::share(done ? Py_True : Py_False);
}

// update_sound_1d(self, s, x)
Ref pool_update_sound_1d(ModuleState& st, const Args& a) {
    return call_own(st, a[0], Name::update_sound_3d, pool_update_sound_3d, a[1], a[2], st.int_0, st.int_0);
}

// update_sound_2d(self, s, x, y)
Ref pool_update_sound_2d(ModuleState& st, const Args& a) {
    return call_own(st, a[0], Name::update_sound_3d, pool_update_sound_3d, a[1], a[2], a[3], st.int_0);
}

// update_sound_start_values(self, s, start_pan, start_volume, start_pitch)
Ref pool_update_sound_start_values(ModuleState& st, const Args& a) {
    Borrowed s = a[1];
    set_attr(st, s, Name::start_pan, a[2]);
    set_attr(st, s, Name::start_volume, a[3]);
    set_attr(st, s, Name::start_pitch, a[4]);
    refresh_stored(st, a[0], s, nullptr);
    // Stationary and one-dimensional sounds are not placed by the refresh,
    // or not in pitch: adjust the host directly.
    if (attr_truthy(st, s, Name::stationary) && attr_not_equals_none(st, s, Name::handle)) {
        set_attr(st, handle_of(st, s), Name::pan, a[2]);
        set_attr(st, handle_of(st, s), Name::volume, a[3]);
        set_attr(st, handle_of(st, s), Name::pitch, a[4]);
    } else if (compare(get_attr(st, s, Name::is_3d), Py_False, Cmp::eq) && attr_not_equals_none(st, s, Name::handle) &&
               compare(get_path(st, s, Name::handle, Name::pitch), a[4], Cmp::ne)) {
        set_attr(st, handle_of(st, s), Name::pitch, a[4]);
    }
    return Ref::share(Py_True);
}

// update_sound_range_3d(self, s, left_range, right_range, backward_range, forward_range,
//                       lower_range, upper_range, rotation)
Ref pool_update_sound_range_3d(ModuleState& st, const Args& a) {
    Borrowed s = a[1];
    set_attr(st, s, Name::left_range, a[2]);
    set_attr(st, s, Name::right_range, a[3]);
    set_attr(st, s, Name::backward_range, a[4]);
    set_attr(st, s, Name::forward_range, a[5]);
    set_attr(st, s, Name::lower_range, a[6]);
    set_attr(st, s, Name::upper_range, a[7]);
    refresh_stored(st, a[0], s, a[8]);
    return Ref::share(Py_True);
}

// update_sound_range_1d(self, s, left_range, right_range)
Ref pool_update_sound_range_1d(ModuleState& st, const Args& a) {
    Borrowed zero = st.int_0;
    return call_own(st, a[0], Name::update_sound_range_3d, pool_update_sound_range_3d, a[1], a[2], a[3], zero, zero, zero, zero, zero);
}

// update_sound_range_2d(self, s, left_range, right_range, backward_range, forward_range, rotation)
Ref pool_update_sound_range_2d(ModuleState& st, const Args& a) {
    Borrowed zero = st.int_0;
    return call_own(st, a[0], Name::update_sound_range_3d, pool_update_sound_range_3d, a[1], a[2], a[3], a[4], a[5], zero, zero, a[6]);
}

}  // namespace sp
