#pragma once

#include <cstddef>
#include <cstdint>

namespace tevo {

// The stack the main thread may grow to. Deeply nested programs are
// bounded by the nesting limit, and every walk of their trees must fit;
// sanitizer builds need several times the default for that.
inline constexpr size_t kMainStackBytes = size_t{64} << 20;

// Raises the process's stack limit to kMainStackBytes when the hard limit
// allows. The main thread's stack grows on demand up to the limit in force
// at the time, so calling this first thing in main is enough.
void raise_stack_limit();

namespace stack_detail {
// The bound below, for this thread, and whether it has been measured.
extern constinit thread_local uintptr_t t_floor;
extern constinit thread_local bool t_measured;
uintptr_t measure_floor();
} // namespace stack_detail

// True when the calling code is close to the end of the stack it runs on:
// runaway recursion in a script becomes a clear error instead of a crash.
// The bound is measured once per thread from the thread's own stack; code
// that runs on a stack of its own (a task fiber) sets the bound for that
// stack while it runs there. Inline: every call of a function checks it.
inline bool stack_nearly_exhausted() {
    uintptr_t floor =
        stack_detail::t_measured ? stack_detail::t_floor : stack_detail::measure_floor();
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}

// True when fewer than `bytes` are left before that bound: for work whose
// own depth is bounded but large (compiling a program), checked once at
// its start rather than at every level.
bool stack_lacks_room(size_t bytes);

// What compiling the most deeply nested program the front end accepts
// takes of the stack, with room to spare (measured: about 10 MB under the
// sanitizers). Evaluation that compiles more code (eval, import) needs it
// left, so code compiling code compiling code ends with the recursion error
// instead of overflowing the stack.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kCompileStackBytes = size_t{24} << 20;
#else
inline constexpr size_t kCompileStackBytes = size_t{8} << 20;
#endif

// The address below which the stack counts as nearly exhausted, for the
// stack the calling code runs on now, and its replacement when switching
// to another stack.
uintptr_t current_stack_floor();
void set_current_stack_floor(uintptr_t floor);
// The floor for a stack occupying `size` bytes from `low` upwards.
uintptr_t stack_floor_for(const void* low, size_t size);

} // namespace tevo
