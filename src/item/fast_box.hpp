// The range box when every coordinate and range is an exact int or float (the
// common case): the bounds, clamps and gaps computed on machine numbers, with
// the interpreter's result for each (int with int stays int, a float makes a
// float, comparisons by value). Any other value sends the caller to the
// general path, which makes the same reads through the number protocol.
#pragma once

#include <cstdint>

#include "host/instance_view.hpp"

namespace sp {

// A value held as a double with its kind. Exact ints are taken only when they
// fit in 30 bits, so they and the sums and differences of a few of them are
// exact in a double (far below 2**53): int arithmetic gives the int result,
// and comparisons, int with float included, agree with the interpreter's. A
// float with an int is the float operation on the int's exact double, as the
// interpreter computes it.
struct FastNum {
    double v = 0;
    bool is_float = false;

    std::int64_t as_int() const { return static_cast<std::int64_t>(v); }
};

inline bool fast_num(PyObject* o, FastNum& out) {
    if (PyLong_CheckExact(o) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) {
        out.v = static_cast<double>(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o)));
        out.is_float = false;
        return true;
    }
    if (PyFloat_CheckExact(o)) {
        out.v = PyFloat_AS_DOUBLE(o);
        out.is_float = true;
        return true;
    }
    return false;
}

inline FastNum fast_add(FastNum a, FastNum b) { return {a.v + b.v, a.is_float || b.is_float}; }
inline FastNum fast_sub(FastNum a, FastNum b) { return {a.v - b.v, a.is_float || b.is_float}; }
inline bool fast_lt(FastNum a, FastNum b) { return a.v < b.v; }
inline bool fast_gt(FastNum a, FastNum b) { return a.v > b.v; }
inline bool fast_le(FastNum a, FastNum b) { return a.v <= b.v; }
inline bool fast_ge(FastNum a, FastNum b) { return a.v >= b.v; }

inline Ref fast_object(FastNum n) {
    return Ref::checked(n.is_float ? PyFloat_FromDouble(n.v) : PyLong_FromLongLong(n.as_int()));
}

struct FastBox {
    FastNum left, right, backward, forward, lower, upper;
};

// The box from `read(name, out)`, which reads one value as an exact int or
// float, or gives false.
template <typename Read>
[[gnu::always_inline]] inline bool fast_box_from(Read&& read, FastBox& box) {
    // coordinate - range, or coordinate + range.
    auto bound = [&](Name coordinate, Name range, bool add, FastNum& out) __attribute__((always_inline)) {
        FastNum c, r;
        if (!read(coordinate, c) || !read(range, r)) return false;
        out = add ? fast_add(c, r) : fast_sub(c, r);
        return true;
    };
    return bound(Name::x, Name::left_range, false, box.left) && bound(Name::x, Name::right_range, true, box.right) &&
           bound(Name::y, Name::backward_range, false, box.backward) &&
           bound(Name::y, Name::forward_range, true, box.forward) &&
           bound(Name::z, Name::lower_range, false, box.lower) && bound(Name::z, Name::upper_range, true, box.upper);
}

// The box of an item that keeps its attributes in a dict of its own, each
// value found in that dict. Out of line, for the items that need it.
[[gnu::noinline]] inline bool read_fast_box_from_dict(const InstanceView& item, FastBox& box) {
    return fast_box_from(
        [&](Name name, FastNum& out) {
            PyObject* o = item.peek_stored(name);
            return o != nullptr && fast_num(o, out);
        },
        box);
}

// Reads the twelve values straight from the item's storage; false (having run
// no code) when any is not there or not an exact int or float. No code runs
// here, so the storage is found once for all twelve reads.
inline bool read_fast_box(const InstanceView& item, FastBox& box) {
    PyObject* const* stored = item.values();
    if (stored == nullptr) stored = item.any_values();
    if (stored == nullptr) return read_fast_box_from_dict(item, box);
    return fast_box_from(
        [&](Name name, FastNum& out) __attribute__((always_inline)) {
            const std::int16_t ix = item.index_of(name);
            if (ix < 0) return false;
            PyObject* o = stored[ix];
            return o != nullptr && fast_num(o, out);
        },
        box);
}

// The listener coordinate clamped into [low, high], lower bound first; tells
// whether it was clamped (else the listener's own object stands).
inline bool fast_clamp(FastNum listener, FastNum low, FastNum high, FastNum& out) {
    if (fast_lt(listener, low)) {
        out = low;
        return true;
    }
    if (fast_gt(listener, high)) {
        out = high;
        return true;
    }
    out = listener;
    return false;
}

}  // namespace sp
