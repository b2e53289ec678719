// `items.remove(item)` and `items.append(item)`. On an exact list these are
// list.remove and list.append (a list instance has no attributes of its own),
// done here without the method look-up; anything else gets the look-up.
#pragma once

#include "host/attr.hpp"

namespace sp {

inline void list_remove(ModuleState& st, Borrowed items, Borrowed item) {
    PyObject* list = items.get();
    if (!PyList_CheckExact(list)) {
        call_method(st, items, Name::remove, item);
        return;
    }
    // As list.remove: the first entry equal to the item, by the interpreter's
    // comparison with its identity shortcut; the size re-read as comparisons
    // may change the list.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        Ref entry = Ref::share(PyList_GET_ITEM(list, i));
        const int equal = check_status(PyObject_RichCompareBool(entry.get(), item.get(), Py_EQ));
        if (equal) {
            check_status(PyList_SetSlice(list, i, i + 1, nullptr));
            return;
        }
    }
    PyErr_SetString(PyExc_ValueError, "list.remove(x): x not in list");
    throw PyError();
}

inline void list_append(ModuleState& st, Borrowed items, Borrowed item) {
    if (PyList_CheckExact(items.get())) {
        check_status(PyList_Append(items.get(), item.get()));
        return;
    }
    call_method(st, items, Name::append, item);
}

}  // namespace sp
