#pragma once

// The modules through which the project's tests ask the runtime what it
// does: std/test/lowering (what the fast path does) and std/test/buffers
// (which buffer a collection lies in). Only the test programs add them; no
// shipped program has them, so no user script reaches them.

namespace tevo::testing {

// Adds the modules to the native library; before the first runtime is made.
void add_test_probes();

} // namespace tevo::testing
