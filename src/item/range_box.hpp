// The item's range box: its six bounds, each computed from a fresh read of
// the source coordinate and the range, with the interpreter's arithmetic.
#pragma once

#include "host/instance_view.hpp"
#include "py/num.hpp"

namespace sp {

// The members are declared in the reverse of the order their bounds are
// computed in, so that they are released in that order, as a Python
// function's locals are when it returns.
struct PlacementBox {
    Num lower, upper, forward, backward, right, left;
};

struct DistanceBox {
    Num upper, lower, forward, backward, right, left;
};

// Bounds in the order placement computes them (upper before lower).
inline PlacementBox placement_box(InstanceView& item) {
    PlacementBox b;
    b.left = item.bound(Name::x, Name::left_range, false);
    b.right = item.bound(Name::x, Name::right_range, true);
    b.backward = item.bound(Name::y, Name::backward_range, false);
    b.forward = item.bound(Name::y, Name::forward_range, true);
    b.upper = item.bound(Name::z, Name::upper_range, true);
    b.lower = item.bound(Name::z, Name::lower_range, false);
    return b;
}

// Bounds in the order the distance measure computes them (lower before upper).
inline DistanceBox distance_box(InstanceView& item) {
    DistanceBox b;
    b.left = item.bound(Name::x, Name::left_range, false);
    b.right = item.bound(Name::x, Name::right_range, true);
    b.backward = item.bound(Name::y, Name::backward_range, false);
    b.forward = item.bound(Name::y, Name::forward_range, true);
    b.lower = item.bound(Name::z, Name::lower_range, false);
    b.upper = item.bound(Name::z, Name::upper_range, true);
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
