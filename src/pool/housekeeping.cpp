// Housekeeping: removes finished sounds from the pool and rearms the
// countdown.
#include "host/attr.hpp"
#include "host/list_calls.hpp"
#include "host/report.hpp"
#include "item/handle_access.hpp"
#include "pool/pool.hpp"

namespace sp {
namespace {

// Neither looping nor paused, and its host sound absent, unloaded or silent.
bool finished(ModuleState& st, Borrowed item) {
    if (attr_truthy(st, item, Name::looping)) return false;
    bool candidate = attr_equals_none(st, item, Name::handle) ||
                     path_equals_none(st, item, Name::handle, Name::player) ||
                     !truthy(playing_of(st, item));
    if (!candidate) return false;
    return !attr_truthy(st, item, Name::paused);
}

// Loaded and silent, the host asked again. Holds nothing afterwards, so that
// close() frees the player when it lets go of it.
bool still_silent(ModuleState& st, Borrowed item) {
    if (get_attr(st, item, Name::handle).is(Py_None)) return false;
    if (player_of(st, item).is(Py_None)) return false;
    return !truthy(playing_of(st, item));
}

void release_and_remove(ModuleState& st, Borrowed pool, Borrowed item) {
    if (still_silent(st, item)) call_method(st, get_attr(st, item, Name::handle), Name::close);
    list_remove(st, get_attr(st, pool, Name::items), item);
}

}  // namespace

// clean_unused(self)
Ref pool_clean_unused(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    {
        Ref items = get_attr(st, self, Name::items);
        if (check_size(PyObject_Size(items.get())) == 0) return Ref::share(Py_None);
    }
    // A snapshot, so that removals during the pass skip nothing, walked as a
    // Python for loop over a copy walks it: size re-read (code run by the pass
    // can still reach it through the collector), and the item last visited
    // held, as the loop variable, until the snapshot is gone, so that removed
    // items are freed in the same order.
    Ref item;
    Ref snapshot = Ref::checked(PySequence_List(get_attr(st, self, Name::items).get()));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(snapshot.get()); ++i) {
        item = Ref::share(PyList_GET_ITEM(snapshot.get(), i));
        if (!finished(st, item)) continue;
        run_discarding_errors([&] { release_and_remove(st, self, item); });
        set_attr(st, self, Name::clean_frequency, st.int_8);
    }
    return Ref::share(Py_None);
}

}  // namespace sp
