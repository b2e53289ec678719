// The item record: construction from keywords and reset.
#include <cstdint>
#include <utility>

#include "host/attr.hpp"
#include "host/instance_view.hpp"
#include "host/module_names.hpp"
#include "item/item.hpp"

namespace sp {
namespace {

enum class Default : std::uint8_t { empty_text, int_0, int_3, int_5, false_ };

struct Field {
    Name name;
    Default value;
};

// The constructor's attributes after `handle`, in the order they are stored.
constexpr Field kFields[] = {
    {Name::filename, Default::empty_text},
    {Name::x, Default::int_0},
    {Name::y, Default::int_0},
    {Name::z, Default::int_0},
    {Name::rotation, Default::int_0},
    {Name::looping, Default::false_},
    {Name::pan_step, Default::int_3},
    {Name::volume_step, Default::int_3},
    {Name::behind_pitch_decrease, Default::int_5},
    {Name::start_pan, Default::int_0},
    {Name::start_volume, Default::int_0},
    {Name::start_pitch, Default::int_0},
    {Name::start_offset, Default::int_0},
    {Name::upper_range, Default::int_0},
    {Name::lower_range, Default::int_0},
    {Name::left_range, Default::int_0},
    {Name::right_range, Default::int_0},
    {Name::backward_range, Default::int_0},
    {Name::forward_range, Default::int_0},
    {Name::is_3d, Default::false_},
    {Name::stationary, Default::false_},
    {Name::persistent, Default::false_},
    {Name::paused, Default::false_},
};
constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

PyObject* default_object(ModuleState& st, Default d) {
    switch (d) {
        case Default::empty_text: return st.empty_text.get();
        case Default::int_0: return st.int_0.get();
        case Default::int_3: return st.int_3.get();
        case Default::int_5: return st.int_5.get();
        case Default::false_: return Py_False;
    }
    return Py_None;
}

// Index of keyword `key` (an exact str) among the fields, or -1.
int field_index(ModuleState& st, PyObject* key) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (st.name(kFields[i].name) == key) return i;
    }
    for (int i = 0; i < kFieldCount; ++i) {
        if (PyUnicode_Compare(st.name(kFields[i].name), key) == 0) return i;
    }
    return -1;
}

Ref new_host_sound(ModuleState& st) {
    Ref factory = module_attr(st, Name::sound, Name::sound);
    return call(factory);
}

bool all_exact_names(PyObject* const* names, Py_ssize_t count) {
    for (Py_ssize_t k = 0; k < count; ++k) {
        if (!PyUnicode_CheckExact(names[k])) return false;
    }
    return true;
}

// Keyword names that are str subclasses compare with their own __eq__, which
// can run any code: the keywords go into a dict, as they would for a Python
// constructor's **kwargs, and each field is looked up in it and stored in
// turn, the interpreter's way.
void init_from_dict(ModuleState& st, Borrowed self, PyObject* const* names, PyObject* const* values,
                    Py_ssize_t count) {
    Ref keywords = Ref::checked(PyDict_New());
    for (Py_ssize_t k = 0; k < count; ++k) check_status(PyDict_SetItem(keywords.get(), names[k], values[k]));
    set_attr(st, self, Name::handle, new_host_sound(st));
    for (const Field& field : kFields) {
        Ref value = Ref::share(PyDict_GetItemWithError(keywords.get(), st.name(field.name)));
        if (!value) {
            if (PyErr_Occurred()) throw PyError();
            value = Ref::share(default_object(st, field.value));
        }
        set_attr(st, self, field.name, value);
    }
}

}  // namespace

void init_item_record(ModuleState& st, Borrowed self, PyObject* const* names, PyObject* const* values,
                      Py_ssize_t count) {
    if (!all_exact_names(names, count)) return init_from_dict(st, self, names, values, count);
    PyObject* chosen[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) chosen[i] = default_object(st, kFields[i].value);
    for (Py_ssize_t k = 0; k < count; ++k) {
        const int i = field_index(st, names[k]);
        if (i >= 0) chosen[i] = values[k];  // unknown keywords (and `handle`) are ignored
    }
    Ref handle = new_host_sound(st);
    InstanceView item(st, self);
    // Handed over: while the old host sound object is released, only the
    // item holds the new one, as after a Python assignment of a new object.
    item.set(Name::handle, std::move(handle));
    // The keyword values are borrowed from the caller's call, which outlives us.
    for (int i = 0; i < kFieldCount; ++i) item.set(kFields[i].name, chosen[i]);
}

Ref item_init(ModuleState& st, const Args& a) {
    init_item_record(st, a[0], a.kw_names, a.kw_values, a.kw_count);
    return Ref::share(Py_None);
}

Ref item_reset(ModuleState& st, const Args& a) {
    Borrowed self = a[0];
    // The old host sound object is let go before the constructor runs, so
    // that storing the new one frees it there, as in a Python method.
    call_method(st, get_attr(st, self, Name::handle), Name::close);
    call_own(st, self, Name::dunder_init, item_init);
    return Ref::share(Py_None);
}

}  // namespace sp
