#include "runner/child_process.h"

#include "common/process_environment.h"
#include "runtime/platform/child_process.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tevo::runner {

namespace {

// This process's environment with `extra` ("NAME=value") in place of any
// variable of that name.
std::vector<std::string> environment_with(const std::string& extra) {
    std::vector<std::string> environment = process_environment::entries();
    std::string_view name = std::string_view(extra).substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(name); });
    environment.push_back(extra);
    return environment;
}

// Reads both of the child's pipes to their ends, handing on each piece as
// it is read. The system's error number when a read fails, else 0.
int pass_on_output(platform::SpawnedChild& child,
                   FunctionRef<void(ChildStream, std::string_view)> on_output) {
    std::array<pollfd, 2> pipes{{{child.output.get(), POLLIN, 0}, {child.errors.get(), POLLIN, 0}}};
    constexpr std::array<ChildStream, 2> streams{ChildStream::Output, ChildStream::Errors};
    std::array<char, 64 * 1024> buffer;
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (::poll(pipes.data(), pipes.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (size_t i = 0; i < pipes.size(); ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0)
                continue;
            ssize_t got = ::read(pipes[i].fd, buffer.data(), buffer.size());
            if (got > 0)
                on_output(streams[i], std::string_view(buffer.data(), static_cast<size_t>(got)));
            else if (got == 0)
                pipes[i].fd = -1; // ignored by poll from now on
            else if (errno != EINTR && errno != EAGAIN)
                return errno;
        }
    }
    return 0;
}

} // namespace

Result<ChildOutcome> run_child_process(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::string& extra_environment,
                                       FunctionRef<void(ChildStream, std::string_view)> on_output) {
    using namespace platform;
    ChildSpec spec;
    spec.argv.reserve(arguments.size() + 1);
    spec.argv.push_back(program);
    spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
    spec.environment = environment_with(extra_environment);
    Result<SpawnedChild> started = spawn_child(spec);
    if (started.is_error())
        return TevoCoreError::cli(started.error().message());
    SpawnedChild child = started.release_value();

    // A child whose output cannot be read is killed and reaped when it goes.
    if (int error = pass_on_output(child, on_output))
        return TevoCoreError::cli(os_error_text(error));
    child.process.wait();
    if (int error = child.process.wait_error())
        return TevoCoreError::cli(os_error_text(error));
    int status = child.process.wait_status();
    ChildOutcome outcome;
    outcome.exited_normally = WIFEXITED(status);
    outcome.exit_status = outcome.exited_normally ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace tevo::runner
