// tevo-core-run-tests: runs Tevo test scripts and judges their TAP output.

#include "common/stack.h"
#include "runner/run_tests.h"
#include "runtime/platform/worker_threads.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    // A write into a pipe or socket whose reader is gone is an error to
    // report, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tevo::platform::end_program(tevo::runner::run_tests_main(arguments));
}
