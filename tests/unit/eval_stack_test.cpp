// The stack a level of nested evals takes (eval of a text that calls eval
// of a text ...): a level holds the native call, the evaluator's frames
// around it and those of the text it runs, and code that evals code nests
// only as deep as they leave room for.

#include "common/stack.h"
#include "script_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tevo {
namespace {

// A level takes about 12 KiB under the sanitizers and 1.7 KiB in a release
// build. The bounds leave a third to spare; frames on its path holding the
// locals of every expression form, or a formatting buffer, take more.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBytesPerLevel = size_t{16} << 10;
#else
constexpr size_t kBytesPerLevel = size_t{3} << 10;
#endif
constexpr size_t kLevels = 1000;
// Below the recursion bound: the frames that meet it and fail.
constexpr size_t kBelowTheBound = size_t{8} << 20;

// Moves this thread's recursion bound to `bytes` below the caller's frame
// while it lives.
class StackBudget {
public:
    explicit StackBudget(size_t bytes) : m_saved(current_stack_floor()) {
        set_current_stack_floor(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - bytes);
    }
    ~StackBudget() { set_current_stack_floor(m_saved); }
    StackBudget(const StackBudget&) = delete;
    StackBudget& operator=(const StackBudget&) = delete;

private:
    uintptr_t m_saved;
};

// Every eval leaves the room a compile takes; past that, a thousand levels
// fit in a thousand times the bound, with the run of the script around
// them. A level that took more would end in the recursion error.
TEST(EvalStack, ALevelOfNestedEvalsTakesABoundedStack) {
    std::string program =
        fmt::format("from std/eval import eval; let n := 0; "
                    "let code := \"n += 1; n < {} ? eval(code) : n\"; say eval(code);",
                    kLevels);
    size_t budget = kCompileStackBytes + kLevels * kBytesPerLevel;
    std::string outcome;
    testing::on_stack_of(budget + kBelowTheBound, [&] {
        StackBudget bound(budget);
        outcome = testing::source_outcome_at_levels(program);
    });
    EXPECT_EQ(outcome, fmt::format("{}\n", kLevels));
}

} // namespace
} // namespace tevo
