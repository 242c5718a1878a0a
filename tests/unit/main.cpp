#include "common/stack.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
