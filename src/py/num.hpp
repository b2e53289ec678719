// Numbers as the interpreter computes them, with a fast path for exact ints
// and floats that gives the identical value and type without making objects
// for intermediate results. Anything else goes through the number protocol
// and rich comparison on the objects as they are.
#pragma once

#include <cstdint>

#include "py/ref.hpp"
// After Python.h, which it needs.
#include <cpython/longintrepr.h>

namespace sp {

class Num {
public:
    enum class Kind : std::uint8_t { int_, float_, object };

    Num() = default;
    static Num of(Ref obj) {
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
    static Num of(Borrowed obj) { return of(Ref::share(obj)); }
    // The value of an object that will not be needed as an object again:
    // exact ints and floats are taken by value, without a reference.
    static Num value_of(PyObject* o) {
        if (PyLong_CheckExact(o) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(o))) {
            Num n;
            n.kind_ = Kind::int_;
            n.i_ = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(o));
            return n;
        }
        if (PyFloat_CheckExact(o)) return of_float(PyFloat_AS_DOUBLE(o));
        return of(Ref::share(o));
    }
    static Num of_int(std::int64_t v) {
        Num n;
        if (v > -kExactLimit && v < kExactLimit) {
            n.kind_ = Kind::int_;
            n.i_ = v;
        } else {
            n.obj_ = big_int(v);
        }
        return n;
    }
    static Num of_float(double v) {
        Num n;
        n.kind_ = Kind::float_;
        n.d_ = v;
        return n;
    }

    // Ints beyond this magnitude leave the fast path: converting them to
    // double could round, and the interpreter compares them with floats exactly.
    static constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;

    Kind kind() const { return kind_; }
    bool fast() const { return kind_ != Kind::object; }
    std::int64_t as_int() const { return i_; }
    double as_double() const { return kind_ == Kind::int_ ? static_cast<double>(i_) : d_; }

    // The value as an object: the one it came from, or a new one.
    Ref object() const;
    // Same, keeping the object made so that later uses share it.
    Borrowed object_cached();

private:
    static Ref big_int(std::int64_t v);
    Kind kind_ = Kind::object;
    union {
        std::int64_t i_ = 0;
        double d_;
    };
    Ref obj_;
};

Num num_add_slow(Num& a, Num& b);
Num num_sub_slow(Num& a, Num& b);

inline Num num_add(Num& a, Num& b) {
    if (a.kind() == Num::Kind::int_ && b.kind() == Num::Kind::int_) return Num::of_int(a.as_int() + b.as_int());
    if (a.fast() && b.fast()) return Num::of_float(a.as_double() + b.as_double());
    return num_add_slow(a, b);
}

inline Num num_sub(Num& a, Num& b) {
    if (a.kind() == Num::Kind::int_ && b.kind() == Num::Kind::int_) return Num::of_int(a.as_int() - b.as_int());
    if (a.fast() && b.fast()) return Num::of_float(a.as_double() - b.as_double());
    return num_sub_slow(a, b);
}
// `a += b`, the in-place form (ints and floats have none of their own).
Num num_iadd(Num& a, Num& b);

enum class Cmp { lt, le, eq, ne, gt, ge };

template <typename T>
inline bool apply_compare(T a, T b, Cmp op) {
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

bool num_compare_slow(Num& a, Num& b, Cmp op);

inline bool num_compare(Num& a, Num& b, Cmp op) {
    if (a.kind() == Num::Kind::int_ && b.kind() == Num::Kind::int_) return apply_compare(a.as_int(), b.as_int(), op);
    if (a.fast() && b.fast()) return apply_compare(a.as_double(), b.as_double(), op);
    return num_compare_slow(a, b, op);
}

// Interpreter comparison `a op b` followed by its truth value.
bool compare(Borrowed a, Borrowed b, Cmp op);
// `a == None` / `a != None` as the interpreter evaluates them, then truth.
bool equals_none(Borrowed a);
bool not_equals_none(Borrowed a);
bool truthy(Borrowed a);

// The answers that running no code can settle, 1 (true) or 0 (false); -1
// when only the interpreter can tell, or when there is no value (null).

// `a == None` (`equal`) or `a != None`: settled when a is None or a's type
// keeps object's own comparison, which leaves both to identity.
[[gnu::always_inline]] inline int none_test_without_code(PyObject* a, bool equal) {
    if (a == nullptr) return -1;
    if (a == Py_None) return equal;
    return Py_TYPE(a)->tp_richcompare == PyBaseObject_Type.tp_richcompare ? !equal : -1;
}

// The truth of a: settled for True, False and None.
[[gnu::always_inline]] inline int truth_without_code(PyObject* a) {
    if (a == Py_True) return 1;
    return a == Py_False || a == Py_None ? 0 : -1;
}

}  // namespace sp
