#include "common/stack.h"
#include "runtime/platform/worker_threads.h"
#include "test_probes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    tevo::testing::add_test_probes();
    testing::InitGoogleTest(&argc, argv);
    // As the programs do: a worker a test left running must not see the
    // program's static destructors.
    return tevo::platform::end_program(RUN_ALL_TESTS());
}
