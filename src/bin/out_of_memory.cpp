// An allocation that fails where nothing makes it the runtime error "out of
// memory" (outside a script's evaluation: reading the script file, the test
// runner's own work) ends the program in the same words and with the same
// status 1, instead of an abort. Any other exception that escapes ends the
// program as it would have.

#include <cstdio>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

std::terminate_handler g_otherwise;

void end_for_uncaught_exception() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            std::fflush(stdout);
            static constexpr char kText[] = "out of memory\n";
            [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
            _exit(1);
        } catch (...) {
        }
    }
    g_otherwise();
}

[[gnu::constructor]] void report_allocation_failures() {
    g_otherwise = std::set_terminate(end_for_uncaught_exception);
}

} // namespace
