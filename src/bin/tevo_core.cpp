// The interpreter program the test runner hands to tests as TEVO:
//   tevo-core [-I dir]... [--deny=CAP,...] [--denymodule=MOD,...] [-d[=N]] FILE [ARGS...]
// It runs one script and reports an error's display text on standard error.

#include "cli/options.h"
#include "common/stack.h"
#include "runtime/modules/module_roots.h"
#include "runtime/platform/worker_threads.h"
#include "runtime/runtime.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void add_comma_separated(std::set<std::string>& out, std::string_view list) {
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        if (!item.empty())
            out.emplace(item);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
}

int usage(std::string_view fault = {}) {
    if (!fault.empty())
        std::fprintf(stderr, "tevo-core: %.*s\n", static_cast<int>(fault.size()), fault.data());
    std::fputs(
        "usage: tevo-core [-I dir] [--deny=CAP] [--denymodule=MODULE] [-d[=N]] FILE [ARGS...]\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    tevo::raise_stack_limit();
    // A write into a pipe or socket whose reader is gone is an error to
    // report, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    tevo::RuntimePolicy policy;
    policy.debug_level = 1;
    std::vector<std::filesystem::path> roots;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "-I" && i + 1 < argc) {
            roots.emplace_back(argv[++i]);
        } else if (arg.starts_with("-I") && arg.size() > 2) {
            roots.emplace_back(std::string(arg.substr(2)));
        } else if (arg.starts_with("--deny=")) {
            add_comma_separated(policy.denied_capabilities, arg.substr(7));
        } else if (arg.starts_with("--denymodule=")) {
            add_comma_separated(policy.denied_modules, arg.substr(13));
        } else if (arg == "-d") {
            policy.debug_level = 1;
        } else if (arg.starts_with("-d=")) {
            auto level = tevo::cli::parse_debug_level(arg.substr(3));
            if (level.is_error())
                return usage(level.error().message());
            policy.debug_level = level.value();
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return usage();
        } else {
            break;
        }
    }
    if (i >= argc)
        return usage();
    std::filesystem::path script = argv[i++];
    std::vector<std::string> args(argv + i, argv + argc);

    tevo::Runtime runtime =
        tevo::Runtime::with_policy(tevo::module_search_roots(roots), std::move(policy));
    runtime.set_keep_output(false); // streamed only
    auto result = runtime.run_script_file_with_args(script, args);
    if (result.is_error()) {
        std::string text = result.error().display() + "\n";
        std::fputs(text.c_str(), stderr);
        return tevo::platform::end_program(1);
    }
    return tevo::platform::end_program(0);
}
