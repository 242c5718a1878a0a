#pragma once

#include <span>
#include <string>

namespace tevo::runner {

// The hidden first argument that selects the child mode.
inline constexpr const char* kRunOneArgument = "--__tevo-core-run-one";

// The whole program tevo-core-run-tests: the child mode when the first
// argument is kRunOneArgument, otherwise the parent mode. Returns the exit
// status.
int run_tests_main(std::span<const std::string> arguments);

// Runs exactly one test script in this process (the arguments after the
// hidden one); its exit status is the script's own, as the interpreter
// program's would be: 1 when the script failed with an error, else 0.
int run_child_mode(std::span<const std::string> arguments);

// Collects the test scripts, runs each in a child copy of this program and
// prints a result line per file and the total.
int run_parent_mode(std::span<const std::string> arguments);

} // namespace tevo::runner
