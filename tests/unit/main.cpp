#include "common/stack.h"
#include "lowering_probes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    tevo::testing::add_lowering_probes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
