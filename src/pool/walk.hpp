// Walks of `items` by position: the list object read once at the start, its
// length re-read before each step, each entry held while it is used. A host
// callback that changes the list therefore changes what is visited, and
// never pulls an entry out from under the walk.
#pragma once

#include "py/ref.hpp"

namespace sp {

template <typename Visit>
void walk_by_position(Borrowed items, Visit&& visit) {
    PyObject* seq = items.get();
    for (Py_ssize_t i = 0;; ++i) {
        Ref item;
        if (PyList_CheckExact(seq)) {
            // The same as len() and [i] on a list, without the protocol's detours.
            if (i >= PyList_GET_SIZE(seq)) return;
            item = Ref::share(PyList_GET_ITEM(seq, i));
        } else {
            if (i >= check_size(PyObject_Size(seq))) return;
            item = Ref::checked(PySequence_GetItem(seq, i));
        }
        visit(Borrowed(item));
    }
}

}  // namespace sp
