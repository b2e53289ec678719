// Pause, resume and destroy, for one sound or the whole pool.
#include "host/attr.hpp"
#include "host/report.hpp"
#include "item/handle_access.hpp"
#include "item/item.hpp"
#include "pool/pool.hpp"
#include "pool/walk.hpp"

namespace sp {

// pause_sound(self, s)
Ref pool_pause_sound(ModuleState& st, const Args& a) {
    Borrowed s = a[1];
    // False means that nothing was changed: the sound is not active or, by the next check, was
    // already paused. True means this call paused it.
    if (!truthy(call_own(st, a[0], Name::sound_is_active, pool_sound_is_active, s))) return Ref::share(Py_False);
    if (attr_truthy(st, s, Name::paused)) return Ref::share(Py_False);
    // The flag goes up before the sound is stopped. Clean-up treats a silent item that does not
    // loop as finished unless it is paused, so a stopped sound without the flag could be removed
    // from the pool.
    set_attr(st, s, Name::paused, Py_True);
    if (truthy(playing_of(st, s))) call_method(st, handle_of(st, s), Name::stop);
    return Ref::share(Py_True);
}

// resume_sound(self, s)
Ref pool_resume_sound(ModuleState& st, const Args& a) {
    Borrowed self = a[0], s = a[1];
    if (!attr_truthy(st, s, Name::paused)) return Ref::share(Py_False);
    // Cleared before the range check, so the item also counts as no longer paused when it turns
    // out to be too far away to restart.
    set_attr(st, s, Name::paused, Py_False);
    Ref distance;  // held until the method returns, as a Python local
    // A limit of zero or less switches the range check off. With a limit of 50, a distance of 50
    // still restarts the sound and 60 closes it.
    if (compare(get_attr(st, self, Name::max_distance), st.int_0, Cmp::gt)) {
        // The method is looked up before its arguments are read, as Python does for a call.
        MethodRef measure(st, s, Name::get_total_distance, item_get_total_distance);
        Ref lx = get_attr(st, self, Name::last_listener_x);
        Ref ly = get_attr(st, self, Name::last_listener_y);
        Ref lz = get_attr(st, self, Name::last_listener_z);
        distance = measure(lx, ly, lz);
        // Left to themselves, C++ locals would be destroyed in reverse; this frees them first to
        // last, which can be noticed if a release runs Python code.
        release_in_order(lx, ly, lz);
        if (compare(distance, get_attr(st, self, Name::max_distance), Cmp::gt)) {
            // Out of range: release the sound rather than restart it.
            if (attr_not_equals_none(st, s, Name::handle)) call_method(st, handle_of(st, s), Name::close);
            // True reports that the pause was lifted, not that the sound is heard again.
            return Ref::share(Py_True);
        }
    }
    // The listener may have moved during the pause, so the item is brought up to date with the
    // pool's last stored listener before it is started.
    MethodRef update(st, s, Name::update, item_update);
    Ref lx = get_attr(st, self, Name::last_listener_x);
    Ref ly = get_attr(st, self, Name::last_listener_y);
    Ref lz = get_attr(st, self, Name::last_listener_z);
    Ref rotation = get_attr(st, self, Name::last_rotation);
    Ref max_distance = get_attr(st, self, Name::max_distance);
    update(lx, ly, lz, rotation, max_distance);
    release_in_order(lx, ly, lz, rotation, max_distance);
    // Checked after the update and not before, so that the decision rests on the state the update
    // leaves: without a handle there is nothing to start, and a sound already playing is not
    // started twice.
    if (attr_not_equals_none(st, s, Name::handle) && !truthy(playing_of(st, s))) {
        const bool looping = attr_truthy(st, s, Name::looping);
        call_method(st, handle_of(st, s), looping ? Name::play_looped : Name::play);
    }
    return Ref::share(Py_True);
}

// pause_all(self)
Ref pool_pause_all(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    walk_by_position(get_attr(st, self, Name::items), [&](Borrowed item) {
        // Silent items are passed over and do not get the paused flag, so resume_all will not
        // start a sound that had already ended.
        if (truthy(call_own(st, self, Name::sound_is_playing, pool_sound_is_playing, item))) call_own(st, self, Name::pause_sound, pool_pause_sound, item);
    });
    return Ref::share(Py_None);
}

// resume_all(self)
Ref pool_resume_all(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    walk_by_position(get_attr(st, self, Name::items), [&](Borrowed item) {
        // Items without a loaded player are skipped. Those that were never paused need no check
        // here, since resume_sound returns False for them before changing anything.
        if (path_not_equals_none(st, item, Name::handle, Name::player)) call_own(st, self, Name::resume_sound, pool_resume_sound, item);
    });
    return Ref::share(Py_None);
}

// destroy_all(self)
Ref pool_destroy_all(ModuleState& st, const Args& a) {
    // Resets the items but does not take them out of the list; removal is the work of
    // clean_unused.
    walk_by_position(get_attr(st, a[0], Name::items),
                     [&](Borrowed item) { call_own(st, item, Name::reset, item_reset); });
    return Ref::share(Py_None);
}

// destroy_sound(self, s)
Ref pool_destroy_sound(ModuleState& st, const Args& a) {
    Borrowed s = a[1];
    // An object known to have no reset is answered with False at once, before any call is
    // attempted.
    if (surely_lacks(st, s.get(), Name::reset)) return Ref::share(Py_False);
    // Other objects without a `reset` fail without unwinding too.
    const bool done = run_discarding_errors(
        [&] { return static_cast<bool>(try_call_own(st, s, Name::reset, item_reset)); });
    // A failing reset is reported as False and its error is not passed on to the caller. The item
    // stays in the pool's list in either case.
    return Ref::share(done ? Py_True : Py_False);
}

}  // namespace sp
