#pragma once

// The command line shared by the test runner and the parse-check program:
// the options record, the left-to-right parser and the help texts.

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::cli {

struct TestRunnerOptions {
    std::vector<std::string> paths;        // plain arguments and everything after "--"
    std::vector<std::string> include_dirs; // "-I"
    std::vector<std::string> deny;         // "--deny"
    std::vector<std::string> deny_modules; // "--denymodule"
    uint32_t debug_level = 1;              // "-d" forms
    bool help = false;                     // "-h", "--help"
    uint8_t quiet = 0;                     // "-q" 1, "-Q" 2
    // "--largest-text": the largest text one operation builds, in bytes
    // (none: the runtime's default).
    std::optional<uint64_t> largest_text;
    // "--deepest-xml": the deepest XML tree serialised or searched, in
    // levels (none: the runtime's default).
    std::optional<uint64_t> deepest_xml;
};

// The parse-check program takes the runner's options but not its quiet
// modes and its limits, which it reports as unsupported.
enum class Program : uint8_t { TestRunner, ParseFiles };

// Reads the arguments (without the program name) strictly left to right.
// The first fault is the result, as a Cli error whose message is one of
// "expected value after {}", "unsupported option: {}", "debug level must
// be a non-negative integer", "largest text must be a positive number
// of bytes" and "deepest XML tree must be a positive number of levels";
// nothing is printed.
Result<TestRunnerOptions> parse_args(std::span<const std::string> arguments,
                                     Program program = Program::TestRunner);

// "" is 1; otherwise an optional "+" and decimal digits that fit in 32
// bits unsigned.
Result<uint32_t> parse_debug_level(std::string_view text);

// The help texts, each line ended by a line feed.
std::string test_runner_help();
std::string parse_files_help();

} // namespace tevo::cli
