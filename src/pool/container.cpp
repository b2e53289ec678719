// The pool container: construction and the play countdown.
#include "host/attr.hpp"
#include "host/instance_view.hpp"
#include "pool/pool.hpp"

namespace sp {

// __init__(self, max_distance=50, pan_step=20.0, volume_step=2.0, behind_pitch_decrease=5.0)
Ref pool_init(ModuleState& st, const Args& a) {
    InstanceView pool(st, a[0]);
    pool.set(Name::max_distance, a[1]);
    pool.set(Name::pan_step, a[2]);
    pool.set(Name::volume_step, a[3]);
    pool.set(Name::behind_pitch_decrease, a[4]);
    pool.set(Name::items, Ref::checked(PyList_New(0)));
    pool.set(Name::last_listener_x, st.int_0);
    pool.set(Name::last_listener_y, st.int_0);
    pool.set(Name::last_listener_z, st.int_0);
    pool.set(Name::last_rotation, st.int_0);
    pool.set(Name::clean_frequency, st.int_8);
    return Ref::share(Py_None);
}

bool count_down(ModuleState& st, Borrowed pool) {
    InstanceView view(st, pool);
    Num lowered = [&] {
        // The value read goes once the difference is made, so that storing
        // the difference releases the old value there, as in Python.
        Num current = view.num(Name::clean_frequency);
        Num one = Num::of(st.int_1);
        return num_sub(current, one);
    }();
    view.set(Name::clean_frequency, lowered.object());
    Num now = view.num(Name::clean_frequency);
    Num zero = Num::of(st.int_0);
    return num_compare(now, zero, Cmp::le);
}

}  // namespace sp
