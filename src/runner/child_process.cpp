#include "runner/child_process.h"

#include "common/process_environment.h"
#include "runtime/stdlib/proc/child_process.h"
#include "runtime/stdlib/proc/pipe_traffic.h"

#include <sys/wait.h>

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

} // namespace

Result<ChildOutcome> run_child_process(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& extra_environment) {
    using namespace stdlib::proc;
    ChildSpec spec;
    spec.argv.reserve(arguments.size() + 1);
    spec.argv.push_back(program);
    spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
    spec.environment = environment_with(extra_environment);
    Result<SpawnedChild> started = spawn_child(spec);
    if (started.is_error())
        return TevoCoreError::cli(started.error().message());
    SpawnedChild child = started.release_value();

    ChildOutcome outcome;
    PipeTraffic::Ending ending = exchange_with(child, {}, outcome.stdout_bytes, outcome.stderr_bytes);
    int error = ending.kind == PipeTraffic::Ending::Kind::Finished ? child.process.wait_error() : ending.os_error;
    if (error != 0)
        return TevoCoreError::cli(os_error_text(error));
    int status = child.process.wait_status();
    outcome.exited_normally = WIFEXITED(status);
    outcome.exit_status = outcome.exited_normally ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace tevo::runner
