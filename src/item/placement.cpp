// Listener-relative placement: picks the point of the range box nearest the
// listener and hands it to the host's placement function.
#include "host/module_names.hpp"
#include "item/item.hpp"
#include "item/range_box.hpp"

namespace sp {
namespace {

Ref placement_function(ModuleState& st) {
    Ref module = lookup_module_name(st, Name::sound_positioning);
    return get_attr(st, module, Name::position_sound_custom_3d);
}

void place_1d(ModuleState& st, Borrowed item, Borrowed listener_x, Num& source_x) {
    Ref fn = placement_function(st);
    Ref handle = get_attr(st, item, Name::handle);
    Ref pan_step = get_attr(st, item, Name::pan_step);
    Ref volume_step = get_attr(st, item, Name::volume_step);
    Ref start_pan = get_attr(st, item, Name::start_pan);
    Ref start_volume = get_attr(st, item, Name::start_volume);
    Ref sx = source_x.object();
    PyObject* argv[] = {nullptr,          handle.get(),    listener_x.get(), st.int_0.get(),
                        st.int_0.get(),   sx.get(),        st.int_2.get(),   st.int_0.get(),
                        pan_step.get(),   volume_step.get(), start_pan.get(), start_volume.get()};
    call_vector(fn, argv + 1, 11);
}

void place_3d(ModuleState& st, Borrowed item, const Args& a, Num& true_x, Num& true_y, Num& true_z) {
    Ref fn = placement_function(st);
    Ref handle = get_attr(st, item, Name::handle);
    Ref pan_step = get_attr(st, item, Name::pan_step);
    Ref volume_step = get_attr(st, item, Name::volume_step);
    Ref behind = get_attr(st, item, Name::behind_pitch_decrease);
    Ref start_pan = get_attr(st, item, Name::start_pan);
    Ref start_volume = get_attr(st, item, Name::start_volume);
    Ref start_pitch = get_attr(st, item, Name::start_pitch);
    Ref tx = true_x.object(), ty = true_y.object(), tz = true_z.object();
    PyObject* argv[] = {nullptr,        handle.get(),     a[1].get(),      a[2].get(),     a[3].get(),
                        tx.get(),       ty.get(),         tz.get(),        a[4].get(),     pan_step.get(),
                        volume_step.get(), behind.get(),  start_pan.get(), start_volume.get(),
                        start_pitch.get(), Py_False};
    call_vector(fn, argv + 1, 15);
}

}  // namespace

// update_listener_position(self, listener_x, listener_y, listener_z, rotation)
Ref item_update_listener_position(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    {
        Ref handle = get_attr(st, self, Name::handle);
        Ref player = get_attr(st, handle, Name::player);
        if (equals_none(player)) return Ref::share(Py_None);
    }
    if (truthy(get_attr(st, self, Name::stationary))) return Ref::share(Py_None);
    RangeBox box = placement_box(st, self);
    Num lx = Num::of(a[1]);
    if (!truthy(get_attr(st, self, Name::is_3d))) {
        if (num_compare(lx, box.left, Cmp::ge) && num_compare(lx, box.right, Cmp::le)) {
            place_1d(st, self, a[1], lx);
            return Ref::share(Py_None);
        }
        if (num_compare(lx, box.left, Cmp::lt)) place_1d(st, self, a[1], box.left);
        // A separate test: with an inverted range both calls happen.
        if (num_compare(lx, box.right, Cmp::gt)) place_1d(st, self, a[1], box.right);
        return Ref::share(Py_None);
    }
    Num ly = Num::of(a[2]);
    Num lz = Num::of(a[3]);
    Num tx = clamp_axis(lx, box.left, box.right);
    Num ty = clamp_axis(ly, box.backward, box.forward);
    Num tz = clamp_axis(lz, box.lower, box.upper);
    place_3d(st, self, a, tx, ty, tz);
    return Ref::share(Py_None);
}

}  // namespace sp
