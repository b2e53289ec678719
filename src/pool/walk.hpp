// Walks of `items` by position: the list object read once at the start, its
// length re-read before each step, each entry held while it is used. A host
// callback that changes the list therefore changes what is visited, and
// never pulls an entry out from under the walk.
#pragma once

#include "py/ref.hpp"

namespace sp {

template <typename Visit>
void walk_by_position(Borrowed items, Visit&& visit) {
    for (Py_ssize_t i = 0;; ++i) {
        if (i >= check_size(PyObject_Size(items.get()))) return;
        Ref item = Ref::checked(PySequence_GetItem(items.get(), i));
        visit(Borrowed(item));
    }
}

}  // namespace sp
