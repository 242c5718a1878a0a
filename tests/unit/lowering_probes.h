#pragma once

// std/test/lowering: what the fast path does, as the project's tests ask
// it. Only the test programs add the module; no shipped program has it, so
// no user script reaches it.

namespace tevo::testing {

// Adds the module to the native library; before the first runtime is made.
void add_lowering_probes();

} // namespace tevo::testing
