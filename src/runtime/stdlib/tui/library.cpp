// The export table of std/tui and the checks every one of its functions
// makes before it runs.

#include "runtime/collection/common.h"
#include "runtime/stdlib/tui/tui_library.h"

namespace tevo::stdlib::tui {

namespace {

using Function = Result<Value> (*)(Runtime&, Positional&);

// Named arguments are refused before the count is looked at; the chain
// refuses them for every library asked after this one.
template <Function F, size_t Count>
Result<Value> checked(NativeCall& call) {
    if (!call.named().empty())
        return TevoCoreError::runtime(
            "named call arguments are not implemented for native functions");
    TRY(collection::common::require_arity(call.name, call.positional(), Count));
    return F(call.runtime, call.positional());
}

// The native names are the export names.
constexpr NativeFunctionRow kFunctions[] = {
    {"ansi_esc", checked<ansi_esc, 0>},
    {"supports_ansi", checked<supports_ansi, 0>},
    {"colour_text", checked<colour_text, 2>},
    {"write", checked<write, 2>},
    {"write_line", checked<write_line, 2>},
    {"readline", checked<readline, 3>},
    {"readline_supports_completion", checked<readline_supports_completion, 0>},
    {"filename_completions", checked<filename_completions, 1>},
    {"directory_completions", checked<directory_completions, 1>},
};

ExportTable exports(std::string_view) {
    ExportTable table;
    for (const NativeFunctionRow& row : kFunctions)
        export_function(table, row.name, row.name);
    return table;
}

NativeEntry find_function(std::string_view name) {
    return find_row(kFunctions, name);
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_function,
};

} // namespace tevo::stdlib::tui
