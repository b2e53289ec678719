// The item's range box: its six bounds, each computed from a fresh read of
// the source coordinate and the range, with the interpreter's arithmetic.
#pragma once

#include "host/attr.hpp"
#include "py/num.hpp"

namespace sp {

struct RangeBox {
    Num left, right, backward, forward, lower, upper;
};

inline Num read_num(ModuleState& st, Borrowed obj, Name name) { return Num::of(get_attr(st, obj, name)); }

// `coordinate - range` or `coordinate + range`, both read afresh.
inline Num bound(ModuleState& st, Borrowed item, Name coordinate, Name range, bool add) {
    Num c = read_num(st, item, coordinate);
    Num r = read_num(st, item, range);
    return add ? num_add(c, r) : num_sub(c, r);
}

// Bounds in the order placement computes them (upper before lower).
inline RangeBox placement_box(ModuleState& st, Borrowed item) {
    RangeBox b;
    b.left = bound(st, item, Name::x, Name::left_range, false);
    b.right = bound(st, item, Name::x, Name::right_range, true);
    b.backward = bound(st, item, Name::y, Name::backward_range, false);
    b.forward = bound(st, item, Name::y, Name::forward_range, true);
    b.upper = bound(st, item, Name::z, Name::upper_range, true);
    b.lower = bound(st, item, Name::z, Name::lower_range, false);
    return b;
}

// Bounds in the order the distance measure computes them (lower before upper).
inline RangeBox distance_box(ModuleState& st, Borrowed item) {
    RangeBox b;
    b.left = bound(st, item, Name::x, Name::left_range, false);
    b.right = bound(st, item, Name::x, Name::right_range, true);
    b.backward = bound(st, item, Name::y, Name::backward_range, false);
    b.forward = bound(st, item, Name::y, Name::forward_range, true);
    b.lower = bound(st, item, Name::z, Name::lower_range, false);
    b.upper = bound(st, item, Name::z, Name::upper_range, true);
    return b;
}

// Clamps one listener coordinate into [low, high]: the lower bound is tested
// first, the upper one only when the lower test fails.
inline Num clamp_axis(Num& listener, Num& low, Num& high) {
    if (num_compare(listener, low, Cmp::lt)) return low;
    if (num_compare(listener, high, Cmp::gt)) return high;
    return listener;
}

}  // namespace sp
