// Distance measure: the per-axis gaps between the listener and the range box
// (a Manhattan distance in three dimensions, the x gap alone in one).
#include "item/distance.hpp"

#include "item/item.hpp"
#include "item/fast_box.hpp"
#include "item/range_box.hpp"

namespace sp {
namespace {

// distance becomes / grows by the gap on one axis, tested both ways.
void add_gap(Num& distance, Num& listener, Num& nearest, bool first_axis) {
    // Both tests are strict, so a listener level with the nearest point leaves distance as it was.
    // On the first axis the gap replaces the starting int 0 and no addition runs; later axes add
    // to what is there.
    if (num_compare(listener, nearest, Cmp::lt)) {
        Num gap = num_sub(nearest, listener);
        distance = first_axis ? gap : num_iadd(distance, gap);
    }
    if (num_compare(listener, nearest, Cmp::gt)) {
        Num gap = num_sub(listener, nearest);
        distance = first_axis ? gap : num_iadd(distance, gap);
    }
}

// Keeps the kind: a whole-valued float such as 2.0 stays a float, while an int is cast back from a
// double that holds it exactly.
Num as_num(FastNum n) { return n.is_float ? Num::of_float(n.v) : Num::of_int(n.as_int()); }

// The measure on machine numbers, step for step as the general path below.
Num fast_distance(bool three_d, const FastBox& box, FastNum lx, FastNum ly, FastNum lz) {
    FastNum distance;  // the int 0
    if (!three_d) {
        if (fast_ge(lx, box.left) && fast_le(lx, box.right)) return as_num(distance);
        // Two separate tests, the second overwriting the first. With an inverted range, left 6 and
        // right 3, a listener at 4 first gets 2, then ends with 1. A NaN listener fails every test
        // and measures int 0.
        if (fast_lt(lx, box.left)) distance = fast_sub(box.left, lx);
        if (fast_gt(lx, box.right)) distance = fast_sub(lx, box.right);
        return as_num(distance);
    }
    FastNum tx, ty, tz;
    fast_clamp(lx, box.left, box.right, tx);
    fast_clamp(ly, box.backward, box.forward, ty);
    fast_clamp(lz, box.lower, box.upper, tz);
    // For x in [0, 10] and y in [-1, 5], a listener at x 12, y -3 has nearest point 10, -1, so the
    // gaps 2 and 2 sum to 4. One float gap makes the whole sum a float.
    if (fast_lt(lx, tx)) distance = fast_sub(tx, lx);
    if (fast_gt(lx, tx)) distance = fast_sub(lx, tx);
    if (fast_lt(ly, ty)) distance = fast_add(distance, fast_sub(ty, ly));
    if (fast_gt(ly, ty)) distance = fast_add(distance, fast_sub(ly, ty));
    if (fast_lt(lz, tz)) distance = fast_add(distance, fast_sub(tz, lz));
    if (fast_gt(lz, tz)) distance = fast_add(distance, fast_sub(lz, tz));
    return as_num(distance);
}

}  // namespace

Num total_distance(ModuleState& st, Borrowed self, Borrowed listener_x, Borrowed listener_y,
                   Borrowed listener_z) {
    InstanceView item(st, self);
    // A stationary item measures int 0 before its coordinates or ranges are read.
    if (item.truth(Name::stationary)) return Num::of(st.int_0);
    FastBox fast;
    FastNum x, y, z;
    // All twelve item values and all three listener coordinates must qualify, even for a
    // one-dimensional item; otherwise the general path starts over from the beginning.
    if (read_fast_box(item, fast) && fast_num(listener_x.get(), x) && fast_num(listener_y.get(), y) &&
        fast_num(listener_z.get(), z)) {
        return fast_distance(item.truth(Name::is_3d), fast, x, y, z);
    }
    DistanceBox box = distance_box(item);
    Num lx = Num::of(listener_x);
    Num distance = Num::of(st.int_0);
    if (!item.truth(Name::is_3d)) {
        if (num_compare(lx, box.left, Cmp::ge) && num_compare(lx, box.right, Cmp::le)) return distance;
        if (num_compare(lx, box.left, Cmp::lt)) distance = num_sub(box.left, lx);
        if (num_compare(lx, box.right, Cmp::gt)) distance = num_sub(lx, box.right);
        return distance;
    }
    Num ly = Num::of(listener_y);
    Num lz = Num::of(listener_z);
    // Inside the bounds the clamp gives back the listener's own value, so add_gap normally finds
    // no difference and adds nothing.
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
    // Only this entry point turns the measure into an object; distance_of in the item's refresh
    // uses the Num directly.
    return total_distance(st, a[0], a[1], a[2], a[3]).object();
}

}  // namespace sp
