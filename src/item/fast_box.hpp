// The range box when every coordinate and range is an exact int or float (the
// common case): the bounds, clamps and gaps computed on machine numbers, with
// the interpreter's result for each (int with int stays int, a float makes a
// float, comparisons by value). Any other value sends the caller to the
// general path, which makes the same reads through the number protocol.
#pragma once

#include <cstdint>

#include "host/instance_view.hpp"

namespace sp {

struct FastNum {
    bool is_float = false;
    std::int64_t i = 0;
    double d = 0;

    double as_double() const { return is_float ? d : static_cast<double>(i); }
};

// Exact ints that fit in 30 bits and exact floats; sums of a few such ints stay
// far below 2**53, where int and float comparisons are exact in doubles.
inline bool fast_num(PyObject* o, FastNum& out) {
    if (PyLong_CheckExact(o) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) {
        out.is_float = false;
        out.i = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o));
        return true;
    }
    if (PyFloat_CheckExact(o)) {
        out.is_float = true;
        out.d = PyFloat_AS_DOUBLE(o);
        return true;
    }
    return false;
}

inline FastNum fast_add(FastNum a, FastNum b) {
    if (!a.is_float && !b.is_float) return {false, a.i + b.i, 0};
    return {true, 0, a.as_double() + b.as_double()};
}

inline FastNum fast_sub(FastNum a, FastNum b) {
    if (!a.is_float && !b.is_float) return {false, a.i - b.i, 0};
    return {true, 0, a.as_double() - b.as_double()};
}

inline bool fast_lt(FastNum a, FastNum b) {
    if (!a.is_float && !b.is_float) return a.i < b.i;
    return a.as_double() < b.as_double();
}
inline bool fast_gt(FastNum a, FastNum b) { return fast_lt(b, a); }
inline bool fast_le(FastNum a, FastNum b) {
    if (!a.is_float && !b.is_float) return a.i <= b.i;
    return a.as_double() <= b.as_double();
}
inline bool fast_ge(FastNum a, FastNum b) { return fast_le(b, a); }

inline Ref fast_object(FastNum n) {
    return Ref::checked(n.is_float ? PyFloat_FromDouble(n.d) : PyLong_FromLongLong(n.i));
}

struct FastBox {
    FastNum left, right, backward, forward, lower, upper;
};

// Reads the twelve values straight from the item's storage; false (having run
// no code) when any is not there or not an exact int or float.
inline bool read_fast_box(const InstanceView& item, FastBox& box) {
    static constexpr Name kReads[12] = {Name::x, Name::left_range,     Name::x, Name::right_range,
                                        Name::y, Name::backward_range, Name::y, Name::forward_range,
                                        Name::z, Name::lower_range,    Name::z, Name::upper_range};
    FastNum v[12];
    for (int k = 0; k < 12; ++k) {
        PyObject* o = item.peek(kReads[k]);
        if (o == nullptr || !fast_num(o, v[k])) return false;
    }
    box.left = fast_sub(v[0], v[1]);
    box.right = fast_add(v[2], v[3]);
    box.backward = fast_sub(v[4], v[5]);
    box.forward = fast_add(v[6], v[7]);
    box.lower = fast_sub(v[8], v[9]);
    box.upper = fast_add(v[10], v[11]);
    return true;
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
