// The child: one script, in-process, through the runtime host. Its output
// reaches this process's streams as the script runs and none of it is kept.
// The child does not judge it: its workers and the programs it starts write
// to the same streams, so only the parent, which reads them all, sees the
// whole TAP. The child ends as the interpreter program would.

#include "cli/options.h"
#include "runner/run_tests.h"
#include "runtime/modules/module_roots.h"
#include "runtime/runtime.h"

#include <cstdio>
#include <fmt/format.h>

namespace tevo::runner {

namespace {

void print_error(const std::string& text) {
    std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

int run_child_mode(std::span<const std::string> arguments) {
    Result<cli::TestRunnerOptions> parsed = cli::parse_args(arguments);
    if (parsed.is_error()) {
        print_error(parsed.error().message());
        return 2;
    }
    cli::TestRunnerOptions& options = parsed.value();
    if (options.help) {
        std::string help = cli::test_runner_help();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 0;
    }
    if (options.paths.size() != 1) {
        print_error(
            fmt::format("usage: tevo-core-run-tests {} [options] <test-file>", kRunOneArgument));
        return 2;
    }

    std::vector<std::filesystem::path> include_dirs(options.include_dirs.begin(),
                                                    options.include_dirs.end());
    RuntimePolicy policy;
    for (const std::string& capability : options.deny)
        if (!capability.empty())
            policy.denied_capabilities.insert(capability);
    for (const std::string& module : options.deny_modules)
        if (!module.empty())
            policy.denied_modules.insert(module);
    policy.debug_level = options.debug_level;
    if (options.largest_text)
        policy.largest_text = *options.largest_text;
    if (options.deepest_xml)
        policy.deepest_xml = *options.deepest_xml;

    Runtime runtime = Runtime::with_policy(module_search_roots(include_dirs), std::move(policy));
    runtime.set_keep_output(false);
    Result<ExecutionOutput> result = runtime.run_script_file(options.paths.front());
    if (result.is_error()) {
        print_error(result.error().display());
        return 1;
    }
    return 0;
}

} // namespace tevo::runner
