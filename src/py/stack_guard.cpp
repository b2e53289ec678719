#include "py/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace sp {

thread_local constinit StackBounds thread_stack;

StackBounds find_thread_stack() {
    // Room kept for what runs below the last call let in: the module's own
    // frames down to the next check, host code, and the raising and reporting
    // of the error itself (a reload prints it with traceback.print_exc()).
    // A quarter of the stack, so that the smallest thread stack the
    // interpreter allows (32 KiB) still runs every call that does not recurse.
    constexpr std::size_t kMaxMargin = 256 * 1024;
    StackBounds& bounds = thread_stack;
    bounds.low = 1;
    bounds.floor = 1;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return bounds;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr && size > 0) {
        bounds.low = reinterpret_cast<std::uintptr_t>(addr);
        bounds.floor = bounds.low + std::min(size / 4, kMaxMargin);
    }
    pthread_attr_destroy(&attr);
    return bounds;
}

}  // namespace sp
