// A check of the C stack left to the calling thread. The interpreter's
// recursion counters count calls, not bytes, so a cycle of replaced methods
// that runs through the module's frames can exhaust a thread's stack (a
// thread started after threading.stack_size(), say) before they trip. Calls
// into the module refuse to go deeper once the stack is nearly used up.
#pragma once

#include <cstdint>

namespace sp {

struct StackBounds {
    std::uintptr_t low = 0;    // lowest address of the thread's stack; 0 until known
    std::uintptr_t floor = 0;  // calls whose frame is below this are refused
};

// The default TLS model: initial-exec would be cheaper to read, but it takes
// room in the static TLS block that a module loaded late may not find.
extern thread_local constinit StackBounds thread_stack;

// Finds the calling thread's stack and keeps it in thread_stack. A thread
// whose stack cannot be found gets bounds that refuse nothing.
StackBounds find_thread_stack();

// Whether the caller's frame is so deep in its thread's stack that a call into
// the module must not go further. A frame outside the thread's stack (code
// that switched stacks itself) is not judged.
inline bool stack_nearly_exhausted() {
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    StackBounds bounds = thread_stack;
    if (bounds.low == 0) [[unlikely]] bounds = find_thread_stack();
    return here < bounds.floor && here >= bounds.low;
}

}  // namespace sp
