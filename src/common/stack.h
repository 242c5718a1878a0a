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

// True when the calling code is close to the end of the stack it runs on:
// runaway recursion in a script becomes a clear error instead of a crash.
// The bound is measured once per thread from the thread's own stack; code
// that runs on a stack of its own (a task fiber) sets the bound for that
// stack while it runs there.
bool stack_nearly_exhausted();

// The address below which the stack counts as nearly exhausted, for the
// stack the calling code runs on now, and its replacement when switching
// to another stack.
uintptr_t current_stack_floor();
void set_current_stack_floor(uintptr_t floor);
// The floor for a stack occupying `size` bytes from `low` upwards.
uintptr_t stack_floor_for(const void* low, size_t size);

} // namespace tevo
