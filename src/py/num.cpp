#include "py/num.hpp"

#include <cpython/longintrepr.h>

namespace sp {
namespace {

// Ints beyond this magnitude leave the fast path: converting them to double
// could round, and the interpreter compares them with floats exactly.
constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;

bool in_fast_range(std::int64_t v) { return v > -kExactLimit && v < kExactLimit; }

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

template <typename T>
bool apply(T a, T b, Cmp op) {
    switch (op) {
        case Cmp::lt: return a < b;
        case Cmp::le: return a <= b;
        case Cmp::eq: return a == b;
        case Cmp::ne: return a != b;
        case Cmp::gt: return a > b;
        case Cmp::ge: return a >= b;
    }
    return false;
}

bool default_richcompare(PyTypeObject* t) { return t->tp_richcompare == PyBaseObject_Type.tp_richcompare; }

}  // namespace

Num Num::of(Ref obj) {
    Num n;
    PyObject* o = obj.get();
    if (PyLong_CheckExact(o) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) {
        n.kind_ = Kind::int_;
        n.i_ = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o));
    } else if (PyFloat_CheckExact(o)) {
        n.kind_ = Kind::float_;
        n.d_ = PyFloat_AS_DOUBLE(o);
    }
    n.obj_ = std::move(obj);
    return n;
}

Num Num::of_int(std::int64_t v) {
    Num n;
    if (in_fast_range(v)) {
        n.kind_ = Kind::int_;
        n.i_ = v;
    } else {
        n.obj_ = Ref::checked(PyLong_FromLongLong(v));
    }
    return n;
}

Num Num::of_float(double v) {
    Num n;
    n.kind_ = Kind::float_;
    n.d_ = v;
    return n;
}

Ref Num::object() const {
    if (obj_) return obj_;
    if (kind_ == Kind::int_) return Ref::checked(PyLong_FromLongLong(i_));
    return Ref::checked(PyFloat_FromDouble(d_));
}

Borrowed Num::object_cached() {
    if (!obj_) obj_ = object();
    return obj_;
}

Num num_add(Num& a, Num& b) {
    if (a.kind() == Num::Kind::int_ && b.kind() == Num::Kind::int_) return Num::of_int(a.as_int() + b.as_int());
    if (a.fast() && b.fast()) return Num::of_float(a.as_double() + b.as_double());
    return Num::of(Ref::checked(PyNumber_Add(a.object_cached().get(), b.object_cached().get())));
}

Num num_sub(Num& a, Num& b) {
    if (a.kind() == Num::Kind::int_ && b.kind() == Num::Kind::int_) return Num::of_int(a.as_int() - b.as_int());
    if (a.fast() && b.fast()) return Num::of_float(a.as_double() - b.as_double());
    return Num::of(Ref::checked(PyNumber_Subtract(a.object_cached().get(), b.object_cached().get())));
}

Num num_iadd(Num& a, Num& b) {
    if (a.fast() && b.fast()) return num_add(a, b);
    return Num::of(Ref::checked(PyNumber_InPlaceAdd(a.object_cached().get(), b.object_cached().get())));
}

bool num_compare(Num& a, Num& b, Cmp op) {
    if (a.kind() == Num::Kind::int_ && b.kind() == Num::Kind::int_) return apply(a.as_int(), b.as_int(), op);
    if (a.fast() && b.fast()) return apply(a.as_double(), b.as_double(), op);
    return compare(a.object_cached(), b.object_cached(), op);
}

bool compare(Borrowed a, Borrowed b, Cmp op) {
    // Not PyObject_RichCompareBool: its identity shortcut is not what `==` does.
    Ref r = Ref::checked(PyObject_RichCompare(a.get(), b.get(), to_op(op)));
    if (r.is(Py_True)) return true;
    if (r.is(Py_False)) return false;
    return check_status(PyObject_IsTrue(r.get())) != 0;
}

bool equals_none(Borrowed a) {
    if (a.is_none()) return true;
    // With object's own comparison on both sides, `==` is identity.
    if (default_richcompare(Py_TYPE(a.get()))) return false;
    return compare(a, Py_None, Cmp::eq);
}

bool not_equals_none(Borrowed a) {
    if (a.is_none()) return false;
    if (default_richcompare(Py_TYPE(a.get()))) return true;
    return compare(a, Py_None, Cmp::ne);
}

bool truthy(Borrowed a) {
    if (a.is(Py_True)) return true;
    if (a.is(Py_False) || a.is_none()) return false;
    return check_status(PyObject_IsTrue(a.get())) != 0;
}

}  // namespace sp
