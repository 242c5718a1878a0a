// The rows of std/tui and the count check every one of its functions makes
// before it runs.

#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/stdlib/tui/tui_library.h"

namespace tevo::stdlib::tui {

namespace {

using Function = Result<Value> (*)(NativeRuntime&, Positional&);

// The dispatcher refuses named arguments before the entry runs.
template <Function F, size_t Count>
Result<Value> checked(NativeCall& call) {
    TRY(expect_count(call, Count));
    return F(call.runtime, call.positional());
}

// The native names are the export names; `ansi_esc` is served by
// std/internals.
constexpr FunctionRow kFunctions[] = {
    {.name = "ansi_esc"},
    {"supports_ansi", checked<supports_ansi, 0>},
    {"colour_text", checked<colour_text, 2>},
    {"write", checked<write, 2>},
    {"write_line", checked<write_line, 2>},
    {"readline", checked<readline, 3>},
    {"readline_supports_completion", checked<readline_supports_completion, 0>},
    {"filename_completions", checked<filename_completions, 1>},
    {"directory_completions", checked<directory_completions, 1>},
};

constexpr ImportPath kPaths[] = {{.path = "std/tui", .functions = kFunctions}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::tui
