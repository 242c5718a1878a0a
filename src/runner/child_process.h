#pragma once

#include "common/function_ref.h"
#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::runner {

// Which of the child's streams a piece of its output came from.
enum class ChildStream : uint8_t { Output, Errors };

struct ChildOutcome {
    bool exited_normally = false; // false when a signal ended it
    int exit_status = 0;
};

// Runs a program with empty standard input and the extra environment
// variable, handing each piece of its output to `on_output` as it arrives
// (both streams read together, so a child writing much to both cannot
// stall; nothing is kept) and waiting for it. Fails with the operating
// system's error text when it cannot be started or read.
Result<ChildOutcome> run_child_process(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::string& extra_environment,
                                       FunctionRef<void(ChildStream, std::string_view)> on_output);

} // namespace tevo::runner
