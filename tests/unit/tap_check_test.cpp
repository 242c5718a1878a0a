/*
 * Holds the verdict on TAP output to a table of texts, each with the plan error expected, if any,
 * and whether the run passes. Every text is judged twice, whole by analyse_tap and byte by byte
 * through a new TapCheck, whose finish gives the result after the last feed; both verdicts must
 * agree.
 */
#include "runner/tap_check.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

struct Case {
    const char* output;
    const char* message; // nullptr when the plan is right
    // Can be false without a message: "1..2" with one "not ok" has a right plan but a failed test.
    bool passed;
};

TEST(TapCheck, JudgesPlansAndTestLines) {
    const Case cases[] = {
        {"1..0\n", nullptr, true},
        {"1..3\nok 1\nok 2\nok 3\n", nullptr, true},
        {"ok 1\n1..1", nullptr, true},
        {"1..\n", "bad TAP plan: malformed top-level plan", false},
        {"1..x\n", "bad TAP plan: malformed top-level plan", false},
        {"1..3x\nok\nok\nok\n", "bad TAP plan: malformed top-level plan", false},
        {"1..99999999999999999999\n", "bad TAP plan: malformed top-level plan", false},
        {"1..3 # comment\nok\nok\nok\n", nullptr, true},
        {"1..3#x\nok\nok\nok\n", nullptr, true},
        {"1..3\t\nok\nok\nok\n", nullptr, true},
        {"1..1\n1..1\nok\n", "bad TAP plan: multiple top-level plans", false},
        {"1..1\n1..1\n1..z\nok\n", "bad TAP plan: malformed top-level plan", false},
        {"1..2\nok 1\n", "bad TAP plan: planned 2 top-level tests, saw 1", false},
        {"ok 1\nok 2\n", "bad TAP plan: missing top-level plan", false},
        {"1..1\nnot ok 1 # TODO later\n", nullptr, true},
        {"1..1\nnot ok 1 #todo\n", nullptr, true},
        {"1..1\nnot ok 2 - x # skip: because\n", nullptr, false},
        {"1..1\nnot ok 3 # reason # SKIP\n", nullptr, true},
        {"1..1\nnot ok 1 TODO\n", nullptr, false},
        {"1..1\nok 1\n    not ok 1\n", nullptr, true},
        {"1..2\r\nok 1\r\nok 2\r\n", nullptr, true},
        {" 1..2\nok\nok\n", "bad TAP plan: missing top-level plan", false},
        {"1..2\nok 1\nnot ok 2\n", nullptr, false},
        {"1..1\nokay\nok\n", nullptr, true},
        {"1..1\nnot ok\n", nullptr, false},
    };
    for (const Case& c : cases) {
        TapResult result = analyse_tap(c.output);
        EXPECT_EQ(result.message.value_or("(none)"), c.message ? c.message : "(none)") << c.output;
        EXPECT_EQ(result.passed, c.passed) << c.output;
        // Read as a stream, a byte at a time, the verdict is the same.
        TapCheck streamed;
        // Lines arrive in pieces here, and a last line without a newline, as in "ok 1\n1..1", must
        // still be judged by finish.
        for (char byte : std::string_view(c.output))
            streamed.feed(std::string_view(&byte, 1));
        TapResult from_stream = streamed.finish();
        EXPECT_EQ(from_stream.message, result.message) << c.output;
        EXPECT_EQ(from_stream.passed, result.passed) << c.output;
    }
}

} // namespace
} // namespace tevo
