// The rows of std/proc: its two classes, whose class methods are all it
// answers besides sleeping, and the capability check its entries share.

#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/proc_library.h"
#include "runtime/stdlib/sdk/capabilities.h"

#include <fmt/format.h>

namespace tevo::stdlib::proc {

namespace {

constexpr MethodRow kProcMethods[] = {
    {"pid", proc_pid},
    {"run", proc_run},
    {"is_success", proc_is_success},
    {"status_text", proc_status_text},
    {"pipeline", proc_pipeline},
    {"run_async", proc_run_async},
    {"pipeline_async", proc_pipeline_async},
    {"exit", proc_exit},
    {"onsignal", proc_onsignal},
    {"kill", proc_kill},
};

constexpr MethodRow kEnvMethods[] = {
    {"get", env_get},
    {"set", env_set},
    {"remove", env_remove},
};

constexpr FunctionRow kFunctions[] = {
    {"sleep", sleep},
    {"sleep_async", sleep_async},
};

constexpr ClassRows kClasses[] = {
    {.name = "Proc", .static_methods = kProcMethods},
    {.name = "Env", .static_methods = kEnvMethods},
};

// The capability is named here for the whole import path, and entries ask for the same one again
// through `require_proc_capability`, so the two must stay equal.
constexpr ImportPath kPaths[] = {{.path = "std/proc",
                                  .functions = kFunctions,
                                  .classes = kClasses,
                                  .capability = Capability::proc}};

} // namespace

// The span views a constant array with static storage, so callers may keep it for the life of the
// program.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

// `proc_is_success` and `proc_status_text` do not call this, as they only read a Dict they are
// given. The entries that do call it ask before they look at their arguments.
Result<void> require_proc_capability(NativeCall& call) {
    return require_capability(call, Capability::proc);
}

} // namespace tevo::stdlib::proc
