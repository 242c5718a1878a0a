#pragma once

// std/test/buffers: which buffer a collection lies in, so that a test can
// tell a change made where the collection lies from one made in a copy.
// Only the test programs add the module; no shipped program has it.

namespace tevo::testing {

// Adds the module to the native library; before the first runtime is made.
void add_buffer_probes();

} // namespace tevo::testing
