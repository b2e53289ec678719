// Numbers as the interpreter computes them, with a fast path for exact ints
// and floats that gives the identical value and type without making objects
// for intermediate results. Anything else goes through the number protocol
// and rich comparison on the objects as they are.
#pragma once

#include <cstdint>

#include "py/ref.hpp"

namespace sp {

class Num {
public:
    enum class Kind : std::uint8_t { int_, float_, object };

    Num() = default;
    static Num of(Ref obj);
    static Num of(Borrowed obj) { return of(Ref::share(obj)); }
    static Num of_int(std::int64_t v);
    static Num of_float(double v);

    Kind kind() const { return kind_; }
    bool fast() const { return kind_ != Kind::object; }
    std::int64_t as_int() const { return i_; }
    double as_double() const { return kind_ == Kind::int_ ? static_cast<double>(i_) : d_; }

    // The value as an object: the one it came from, or a new one.
    Ref object() const;
    // Same, keeping the object made so that later uses share it.
    Borrowed object_cached();

private:
    Kind kind_ = Kind::object;
    std::int64_t i_ = 0;
    double d_ = 0;
    Ref obj_;
};

Num num_add(Num& a, Num& b);
Num num_sub(Num& a, Num& b);
// `a += b`, the in-place form (ints and floats have none of their own).
Num num_iadd(Num& a, Num& b);

enum class Cmp { lt, le, eq, ne, gt, ge };
bool num_compare(Num& a, Num& b, Cmp op);

// Interpreter comparison `a op b` followed by its truth value.
bool compare(Borrowed a, Borrowed b, Cmp op);
// `a == None` / `a != None` as the interpreter evaluates them, then truth.
bool equals_none(Borrowed a);
bool not_equals_none(Borrowed a);
bool truthy(Borrowed a);

}  // namespace sp
