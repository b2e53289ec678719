// Printing a caught exception with the module-level `traceback`, as an
// `except:` block calling `traceback.print_exc()` does.
#pragma once

#include <type_traits>

#include "module_state.hpp"
#include "py/error.hpp"

namespace sp {

// Must be called with a Python exception set (the one being caught). Adds
// the method's traceback entry, makes the exception the one being handled,
// calls `traceback.print_exc()` and drops it. Throws PyError when print_exc
// itself fails (or `traceback` cannot be found).
void print_caught_exception(ModuleState& st, const char* method_name);

// Drops the exception being raised, whatever its kind.
inline void discard_exception() { PyErr_Clear(); }

// Runs `body` under a guard that catches every exception kind and drops it
// without a trace; tells whether the body completed. A body may also return
// false with a Python exception set, which the guard drops the same way
// without the cost of unwinding.
template <typename Body>
bool run_discarding_errors(Body&& body) {
    try {
        if constexpr (std::is_same_v<decltype(body()), bool>) {
            if (body()) return true;
        } else {
            body();
            return true;
        }
    } catch (const PyError&) {
    } catch (...) {
        translate_cpp_exception();
    }
    discard_exception();
    return false;
}

}  // namespace sp
