// Listener-relative placement: picks the point of the range box nearest the
// listener and hands it to the host's placement function.
#include "host/module_names.hpp"
#include "item/item.hpp"
#include "item/fast_box.hpp"
#include "item/range_box.hpp"
#include "host/instance_view.hpp"

namespace sp {
namespace {

// Both callers look the function up on each placement, before they read the item's attributes.
Ref placement_function(ModuleState& st) {
    return module_attr(st, Name::sound_positioning, Name::position_sound_custom_3d);
}

// source_x is the listener's own x when it lies within the bounds, else the bound it passed. The
// attribute references stay in locals until the call returns, because argv holds bare pointers.
void place_1d(ModuleState& st, Borrowed self, Borrowed listener_x, Borrowed source_x) {
    Ref fn = placement_function(st);
    InstanceView item(st, self);
    Ref handle = item.get(Name::handle);
    Ref pan_step = item.get(Name::pan_step);
    Ref volume_step = item.get(Name::volume_step);
    Ref start_pan = item.get(Name::start_pan);
    Ref start_volume = item.get(Name::start_volume);
    PyObject* argv[] = {nullptr,          handle.get(),    listener_x.get(), st.int_0.get(),
                        st.int_0.get(),   source_x.get(),  st.int_2.get(),   st.int_0.get(),
                        pan_step.get(),   volume_step.get(), start_pan.get(), start_volume.get()};
    // The leading null is not an argument: the call starts at argv + 1, and 11 counts the entries
    // after it. Adding or removing an entry means changing this number too.
    call_vector(fn, argv + 1, 11);
}

// Unlike the one-dimensional call, this one also passes the listener's rotation (a[4]),
// behind_pitch_decrease and start_pitch. The handle is read anew, as the update method released
// its own reference before coming here.
void place_3d(ModuleState& st, Borrowed self, const Args& a, Borrowed tx, Borrowed ty, Borrowed tz) {
    Ref fn = placement_function(st);
    InstanceView item(st, self);
    Ref handle = item.get(Name::handle);
    Ref pan_step = item.get(Name::pan_step);
    Ref volume_step = item.get(Name::volume_step);
    Ref behind = item.get(Name::behind_pitch_decrease);
    Ref start_pan = item.get(Name::start_pan);
    Ref start_volume = item.get(Name::start_volume);
    Ref start_pitch = item.get(Name::start_pitch);
    PyObject* argv[] = {nullptr,        handle.get(),     a[1].get(),      a[2].get(),     a[3].get(),
                        tx.get(),       ty.get(),         tz.get(),        a[4].get(),     pan_step.get(),
                        volume_step.get(), behind.get(),  start_pan.get(), start_volume.get(),
                        start_pitch.get(), Py_False};
    call_vector(fn, argv + 1, 15);
}

// A clamped coordinate as a new object, else the listener's own.
Ref axis_object(bool clamped, FastNum value, Borrowed listener) {
    // Sharing keeps the listener's original object: a coordinate of 5 within [0, 10] goes to the
    // host as the very object the caller passed.
    return clamped ? fast_object(value) : Ref::share(listener);
}

void place_fast(ModuleState& st, Borrowed self, const Args& a, bool three_d, const FastBox& box, FastNum lx,
                FastNum ly, FastNum lz) {
    if (!three_d) {
        if (fast_ge(lx, box.left) && fast_le(lx, box.right)) return place_1d(st, self, a[1], a[1]);
        // Not an either-or: with left 6 and right 3, a listener at 4 is placed twice, first with
        // source 6, then with 3. The bounds are plain copied numbers, so Python code run by the
        // first call cannot change the second test.
        if (fast_lt(lx, box.left)) place_1d(st, self, a[1], fast_object(box.left));
        if (fast_gt(lx, box.right)) place_1d(st, self, a[1], fast_object(box.right));
        return;
    }
    FastNum tx, ty, tz;
    Ref ox = axis_object(fast_clamp(lx, box.left, box.right, tx), tx, a[1]);
    Ref oy = axis_object(fast_clamp(ly, box.backward, box.forward, ty), ty, a[2]);
    Ref oz = axis_object(fast_clamp(lz, box.lower, box.upper, tz), tz, a[3]);
    place_3d(st, self, a, ox, oy, oz);
}

}  // namespace

// update_listener_position(self, listener_x, listener_y, listener_z, rotation)
Ref item_update_listener_position(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    {
        // The block releases the handle and player before any placement, so neither reference is
        // held across the host call. This test comes before the stationary one, so an item without
        // a player returns before that flag is read.
        Ref handle = InstanceView(st, self).get(Name::handle);
        Ref player = get_attr(st, handle, Name::player);
        if (equals_none(player)) return Ref::share(Py_None);
    }
    InstanceView item(st, self);
    if (item.truth(Name::stationary)) return Ref::share(Py_None);
    FastBox fast;
    FastNum fx, fy, fz;
    // The rotation is not checked, since it is only passed on and never computed with. A listener
    // y or z of another type sends even a one-dimensional item to the general path.
    if (read_fast_box(item, fast) && fast_num(a[1].get(), fx) && fast_num(a[2].get(), fy) &&
        fast_num(a[3].get(), fz)) {
        place_fast(st, self, a, item.truth(Name::is_3d), fast, fx, fy, fz);
        return Ref::share(Py_None);
    }
    // All six bounds are computed before is_3d is read, so the y and z attributes are used for a
    // one-dimensional item too.
    PlacementBox box = placement_box(item);
    Num lx = Num::of(a[1]);
    if (!item.truth(Name::is_3d)) {
        // Both bounds are inclusive. An x of 10 with left_range 2 and right_range 3 gives [8, 13];
        // a listener at 8 is inside and serves as its own source, while one at 5 is placed against
        // 8.
        if (num_compare(lx, box.left, Cmp::ge) && num_compare(lx, box.right, Cmp::le)) {
            place_1d(st, self, a[1], a[1]);
            return Ref::share(Py_None);
        }
        if (num_compare(lx, box.left, Cmp::lt)) place_1d(st, self, a[1], box.left.object_cached());
        // A separate test: with an inverted range both calls happen.
        if (num_compare(lx, box.right, Cmp::gt)) place_1d(st, self, a[1], box.right.object_cached());
        return Ref::share(Py_None);
    }
    Num ly = Num::of(a[2]);
    Num lz = Num::of(a[3]);
    // The lower bound wins when a range is inverted: with low 6 and high 3, a listener at 4 clamps
    // to 6. Three dimensions therefore make a single placement call where one dimension would make
    // two.
    Num tx = clamp_axis(lx, box.left, box.right);
    Num ty = clamp_axis(ly, box.backward, box.forward);
    Num tz = clamp_axis(lz, box.lower, box.upper);
    place_3d(st, self, a, tx.object_cached(), ty.object_cached(), tz.object_cached());
    return Ref::share(Py_None);
}

}  // namespace sp
