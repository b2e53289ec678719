/*
 * Does number arithmetic, comparison and truth tests through the interpreter for operands the
 * inline fast paths leave unsettled. The slow arithmetic turns both operands into objects, calls
 * the number protocol and wraps the result in a Num again. Comparisons go through compare(), which
 * reduces whatever object the operands' own code returns to a bool. A null result from a checked
 * call leaves as a PyError.
 */
#include "py/num.hpp"


namespace sp {
namespace {

int to_op(Cmp op) {
    switch (op) {
        case Cmp::lt: return Py_LT;
        case Cmp::le: return Py_LE;
        case Cmp::eq: return Py_EQ;
        case Cmp::ne: return Py_NE;
        case Cmp::gt: return Py_GT;
        case Cmp::ge: return Py_GE;
    }
    return Py_EQ;
}

}  // namespace

Ref Num::big_int(std::int64_t v) { return Ref::checked(PyLong_FromLongLong(v)); }

Ref Num::object() const {
    if (obj_) return obj_;
    if (kind_ == Kind::int_) return Ref::checked(PyLong_FromLongLong(i_));
    return Ref::checked(PyFloat_FromDouble(d_));
}

Borrowed Num::object_cached() {
    if (!obj_) obj_ = object();
    return obj_;
}

Num num_add_slow(Num& a, Num& b) {
    return Num::of(Ref::checked(PyNumber_Add(a.object_cached().get(), b.object_cached().get())));
}

Num num_sub_slow(Num& a, Num& b) {
    return Num::of(Ref::checked(PyNumber_Subtract(a.object_cached().get(), b.object_cached().get())));
}

Num num_iadd(Num& a, Num& b) {
    if (a.fast() && b.fast()) return num_add(a, b);
    return Num::of(Ref::checked(PyNumber_InPlaceAdd(a.object_cached().get(), b.object_cached().get())));
}

bool num_compare_slow(Num& a, Num& b, Cmp op) {
    return compare(a.object_cached(), b.object_cached(), op);
}

bool compare(Borrowed a, Borrowed b, Cmp op) {
    // Not PyObject_RichCompareBool: its identity shortcut is not what `==` does.
    Ref r = Ref::checked(PyObject_RichCompare(a.get(), b.get(), to_op(op)));
    // A rich comparison may return an object other than a bool; that one needs PyObject_IsTrue,
    // which can run code and fail.
    if (r.is(Py_True)) return true;
    if (r.is(Py_False)) return false;
    return check_status(PyObject_IsTrue(r.get())) != 0;
}

bool equals_none(Borrowed a) {
    // Zero is a settled answer too, so only -1 falls through to compare().
    if (const int known = none_test_without_code(a.get(), true); known >= 0) return known;
    return compare(a, Py_None, Cmp::eq);
}

bool not_equals_none(Borrowed a) {
    if (const int known = none_test_without_code(a.get(), false); known >= 0) return known;
    return compare(a, Py_None, Cmp::ne);
}

bool truthy(Borrowed a) {
    if (const int known = truth_without_code(a.get()); known >= 0) return known;
    return check_status(PyObject_IsTrue(a.get())) != 0;
}

}  // namespace sp
