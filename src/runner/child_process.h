#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace tevo::runner {

struct ChildOutcome {
    std::string stdout_bytes;
    std::string stderr_bytes;
    bool exited_normally = false; // false when a signal ended it
    int exit_status = 0;
};

// Runs a program with empty standard input and the extra environment
// variable, collecting both output streams to their ends (read together,
// so a child writing much to both cannot stall) and waiting for it.
// Fails with the operating system's error text when it cannot be started.
Result<ChildOutcome> run_child_process(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& extra_environment);

} // namespace tevo::runner
