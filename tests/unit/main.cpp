#include "buffer_probes.h"
#include "common/stack.h"
#include "lowering_probes.h"
#include "runtime/platform/worker_threads.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    tevo::testing::add_lowering_probes();
    tevo::testing::add_buffer_probes();
    testing::InitGoogleTest(&argc, argv);
    // As the programs do: a worker a test left running must not see the
    // program's static destructors.
    return tevo::platform::end_program(RUN_ALL_TESTS());
}
