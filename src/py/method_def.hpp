// A method's parameter table. It drives the argument binder, the method's
// __defaults__ and the signature that inspect and help() show.
#pragma once

#include <cstdint>

#include "names.hpp"
#include "py/ref.hpp"

namespace sp {

struct ModuleState;

inline constexpr int kMaxParams = 24;

struct Param {
    enum class Kind : std::uint8_t { required, int_default, float_default, false_default };
    Name name;
    Kind kind = Kind::required;
    double value = 0;  // the default for int_default / float_default

    static constexpr Param req(Name n) { return {n, Kind::required, 0}; }
    static constexpr Param int_(Name n, long v) { return {n, Kind::int_default, double(v)}; }
    static constexpr Param float_(Name n, double v) { return {n, Kind::float_default, v}; }
    static constexpr Param false_(Name n) { return {n, Kind::false_default, 0}; }
};

// The arguments a method body receives: one slot per parameter, self first,
// all filled (borrowed from the caller), plus the extra keywords of a method
// that takes **kwargs.
struct Args {
    PyObject* const* v;
    PyObject* const* kw_names = nullptr;   // borrowed interned-or-not strings
    PyObject* const* kw_values = nullptr;  // borrowed
    Py_ssize_t kw_count = 0;

    Borrowed operator[](int i) const { return v[i]; }
};

using MethodBody = Ref (*)(ModuleState&, const Args&);

struct MethodDef {
    const char* name;   // "update"
    const char* owner;  // "SoundPoolItem"
    const char* doc;
    const Param* params;  // self first
    int nparams;
    bool var_keywords;  // takes **kwargs after self and nothing else
    MethodBody body;
};

}  // namespace sp
