// Reference ownership in types: an owned reference is a Ref, whose destructor
// releases it; a borrowed one is a Borrowed, which does nothing. A function
// that returns a new reference returns Ref; parameters are Borrowed.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "py/error.hpp"

namespace sp {

class Ref;

// A reference someone else owns; valid only while that owner keeps it.
class Borrowed {
public:
    Borrowed() = default;
    Borrowed(PyObject* p) : p_(p) {}  // NOLINT: implicit on purpose
    inline Borrowed(const Ref& r);     // NOLINT
    PyObject* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool is(Borrowed other) const { return p_ == other.p_; }
    bool is_none() const { return p_ == Py_None; }

private:
    PyObject* p_ = nullptr;
};

class Ref {
public:
    Ref() = default;
    Ref(const Ref& other) : p_(other.p_) { Py_XINCREF(p_); }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    // Takes over a new reference that may be null (no error check).
    static Ref steal(PyObject* p) { return Ref(p); }
    // Takes over the result of a C API call: null means an error is set.
    static Ref checked(PyObject* p) {
        if (p == nullptr) throw PyError();
        return Ref(p);
    }
    // A new reference to an object someone else owns.
    static Ref share(Borrowed b) {
        Py_XINCREF(b.get());
        return Ref(b.get());
    }

    PyObject* get() const { return p_; }
    PyObject* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }
    bool is(Borrowed other) const { return p_ == other.get(); }
    void reset() { Ref().swap(*this); }
    void swap(Ref& other) noexcept { std::swap(p_, other.p_); }

private:
    explicit Ref(PyObject* p) : p_(p) {}
    PyObject* p_ = nullptr;
};

inline Borrowed::Borrowed(const Ref& r) : p_(r.get()) {}

// Lets go of a call's arguments first to last once it has returned, as a
// Python callee's frame lets go of its parameters.
template <typename... R>
void release_in_order(R&... refs) {
    (refs.reset(), ...);
}

}  // namespace sp
