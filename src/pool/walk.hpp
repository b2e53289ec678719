// Walks of `items` by position: the list object read once at the start, its
// length re-read before each step, each entry held while it is used. A host
// callback that changes the list therefore changes what is visited, and
// never pulls an entry out from under the walk. As a loop variable in Python
// would, an entry stays held until the next one is taken, after the length
// test, or until the walk ends. The walk takes over the caller's reference to
// the list, so that it can let go of the list before the last entry.
#pragma once

#include "host/storage_prefetch.hpp"
#include "py/ref.hpp"

namespace sp {

template <typename Visit>
void walk_by_position(Ref items, Visit&& visit) {
    PyObject* seq = items.get();
    Ref item;
    for (Py_ssize_t i = 0;; ++i) {
        if (PyList_CheckExact(seq)) {
            // The same as len() and [i] on a list, without the protocol's detours.
            if (i >= PyList_GET_SIZE(seq)) break;
            item = Ref::share(PyList_GET_ITEM(seq, i));
            prefetch_list_entries(seq, i);
        } else {
            // len(items) and items[i] as the interpreter evaluates them, so
            // that any object with a length and subscription walks alike.
            if (i >= check_size(PyObject_Size(seq))) break;
            Ref index = Ref::checked(PyLong_FromSsize_t(i));
            item = Ref::checked(PyObject_GetItem(seq, index.get()));
        }
        visit(Borrowed(item));
    }
    // A Python walk's locals go in the order they were bound: the list
    // first, then the item visited last.
    items.reset();
}

}  // namespace sp
