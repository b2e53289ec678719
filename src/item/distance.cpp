// Distance measure: the per-axis gaps between the listener and the range box
// (a Manhattan distance in three dimensions, the x gap alone in one).
#include "item/distance.hpp"

#include "item/item.hpp"
#include "item/range_box.hpp"

namespace sp {
namespace {

// distance becomes / grows by the gap on one axis, tested both ways.
void add_gap(Num& distance, Num& listener, Num& nearest, bool first_axis) {
    if (num_compare(listener, nearest, Cmp::lt)) {
        Num gap = num_sub(nearest, listener);
        distance = first_axis ? gap : num_iadd(distance, gap);
    }
    if (num_compare(listener, nearest, Cmp::gt)) {
        Num gap = num_sub(listener, nearest);
        distance = first_axis ? gap : num_iadd(distance, gap);
    }
}

}  // namespace

Num total_distance(ModuleState& st, Borrowed self, Borrowed listener_x, Borrowed listener_y,
                   Borrowed listener_z) {
    if (truthy(get_attr(st, self, Name::stationary))) return Num::of(st.int_0);
    RangeBox box = distance_box(st, self);
    Num lx = Num::of(listener_x);
    Num distance = Num::of(st.int_0);
    if (!truthy(get_attr(st, self, Name::is_3d))) {
        if (num_compare(lx, box.left, Cmp::ge) && num_compare(lx, box.right, Cmp::le)) return distance;
        if (num_compare(lx, box.left, Cmp::lt)) distance = num_sub(box.left, lx);
        if (num_compare(lx, box.right, Cmp::gt)) distance = num_sub(lx, box.right);
        return distance;
    }
    Num ly = Num::of(listener_y);
    Num lz = Num::of(listener_z);
    Num tx = clamp_axis(lx, box.left, box.right);
    Num ty = clamp_axis(ly, box.backward, box.forward);
    Num tz = clamp_axis(lz, box.lower, box.upper);
    add_gap(distance, lx, tx, true);
    add_gap(distance, ly, ty, false);
    add_gap(distance, lz, tz, false);
    return distance;
}

// get_total_distance(self, listener_x, listener_y, listener_z)
Ref item_get_total_distance(ModuleState& st, const Args& a) {
    return total_distance(st, a[0], a[1], a[2], a[3]).object();
}

}  // namespace sp
