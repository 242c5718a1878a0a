#pragma once

#include <cstddef>

namespace tevo {

// The stack the main thread may grow to. Deeply nested programs are
// bounded by the nesting limit, and every walk of their trees must fit;
// sanitizer builds need several times the default for that.
inline constexpr size_t kMainStackBytes = size_t{64} << 20;

// Raises the process's stack limit to kMainStackBytes when the hard limit
// allows. The main thread's stack grows on demand up to the limit in force
// at the time, so calling this first thing in main is enough.
void raise_stack_limit();

// True when the calling thread is close to the end of its stack: runaway
// recursion in a script becomes a clear error instead of a crash. The bound
// is measured once per thread from the thread's own stack.
bool stack_nearly_exhausted();

} // namespace tevo
