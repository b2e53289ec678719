// Item refresh: the special rolloff, unloading a looping sound beyond the
// maximum distance, reloading it within, and placement.
#include "host/attr.hpp"
#include "host/instance_view.hpp"
#include "host/report.hpp"
#include "item/distance.hpp"
#include "item/handle_access.hpp"
#include "item/item.hpp"
#include "py/function.hpp"

namespace sp {
namespace {

void apply_special_rolloff(ModuleState& st, Borrowed self, Num& max_distance) {
    if (InstanceView(st, self).get(Name::handle).is(Py_None)) return;
    Num special = Num::of(st.int_2000);
    if (!num_compare(max_distance, special, Cmp::eq)) return;
    if (player_of(st, self).is(Py_None)) return;
    Ref player = player_of(st, self);
    set_attr(st, player, Name::rolloff, st.float_0_05);
}

// Loads the file again; false when the item was left blank instead.
bool reload(ModuleState& st, Borrowed self) {
    {
        // Scoped so that a blank re-init below frees the old host sound
        // object when it stores the new one, as a Python method would.
        HostMethod load(st, get_attr(st, self, Name::handle), Name::load);
        Ref filename = get_attr(st, self, Name::filename);
        // The second read serves the type test alone and is gone before load.
        const bool is_bytes = PyBytes_Check(get_attr(st, self, Name::filename).get());
        load(filename, Py_False, is_bytes ? Py_True : Py_False);
    }
    if (!truthy(get_path(st, self, Name::handle, Name::source)) ||
        !truthy(player_of(st, self))) {
        call_own(st, self, Name::dunder_init, item_init);
        return false;
    }
    Ref alhrtf = get_attr(st, self, Name::alhrtf);
    Ref player = player_of(st, self);
    set_attr(st, player, Name::alhrtf, alhrtf);
    return true;
}

void place(ModuleState& st, const Args& a) {
    call_own(st, a[0], Name::update_listener_position, item_update_listener_position, a[1], a[2], a[3], a[4]);
}

// self.get_total_distance(listener), measured in place when it is the
// module's own method.
Num distance_of(ModuleState& st, const Args& a) {
    if (Ref method = own_method(st, a[0], Name::get_total_distance, item_get_total_distance)) {
        if (refuses_to_run(*as_method(method))) throw PyError();
        try {
            return total_distance(st, a[0], a[1], a[2], a[3]);
        } catch (const PyError&) {
            add_traceback_entry(&st, "get_total_distance");
            throw;
        }
    }
    return Num::of(call_method(st, a[0], Name::get_total_distance, a[1], a[2], a[3]));
}

}  // namespace

// update(self, listener_x, listener_y, listener_z, rotation, max_distance)
Ref item_update(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    Num max_distance = Num::of(a[5]);
    apply_special_rolloff(st, self, max_distance);

    Num zero = Num::of(st.int_0);
    Num distance;  // held until the method returns, as a Python local
    if (num_compare(max_distance, zero, Cmp::gt) && InstanceView(st, self).truth(Name::looping)) {
        distance = distance_of(st, a);
        if (num_compare(distance, max_distance, Cmp::gt) &&
            path_not_equals_none(st, self, Name::handle, Name::player)) {
            call_method(st, get_attr(st, self, Name::handle), Name::close);
            return Ref::share(Py_None);
        }
        if (num_compare(distance, max_distance, Cmp::le) &&
            path_equals_none(st, self, Name::handle, Name::player)) {
            try {
                if (!reload(st, self)) return Ref::share(Py_None);
            } catch (const PyError&) {
                print_caught_exception(st, "update");
            } catch (...) {
                translate_cpp_exception();
                print_caught_exception(st, "update");
            }
            place(st, a);
            if (!attr_truthy(st, self, Name::paused)) {
                call_method(st, get_attr(st, self, Name::handle), Name::play_looped);
            }
            return Ref::share(Py_None);
        }
    }
    place(st, a);
    return Ref::share(Py_None);
}

}  // namespace sp
