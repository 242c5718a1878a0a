#pragma once

// Small programs with their exact output or error, each run at
// optimisation levels 0 and 2, which must agree. Validation is off: the
// cases are about what the evaluator does, also with programs the
// validator would refuse first.

#include "runtime/host/testing.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tevo::testing {

struct ScriptCase {
    const char* source;
    const char* expected; // standard output, then "!" and the error's display text when it fails
};

inline std::string script_outcome(std::string_view source, uint8_t level) {
    ScriptRun run = run_source_at_level(source, level, 1, false);
    std::string text = run.output.stdout_text;
    if (run.result.is_error())
        text += "!" + run.result.error().display();
    return text;
}

inline void expect_script_cases(std::initializer_list<ScriptCase> cases) {
    for (const ScriptCase& c : cases) {
        std::string optimised = script_outcome(c.source, 2);
        EXPECT_EQ(optimised, c.expected) << c.source;
        EXPECT_EQ(script_outcome(c.source, 0), optimised) << "levels differ: " << c.source;
    }
}

} // namespace tevo::testing
