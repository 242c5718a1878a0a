// Coloured output: the foreground colours of select graphic rendition,
// used only when standard output is a terminal that takes them and the
// user has not asked for no colour.

#include "common/ascii.h"
#include "common/process_environment.h"
#include "runtime/stdlib/tui/terminal_environment.h"
#include "runtime/stdlib/tui/tui_library.h"

#include <fmt/format.h>

namespace tevo::stdlib::tui {

namespace {

constexpr char kEscape = '\x1b';

struct ColourRow {
    std::string_view name;
    int code;
};

constexpr ColourRow kColours[] = {
    {"black", 30}, {"red", 31},     {"green", 32}, {"yellow", 33},
    {"blue", 34},  {"magenta", 35}, {"cyan", 36},  {"white", 37},
};

std::optional<int> colour_code(std::string_view name) {
    for (const ColourRow& row : kColours)
        if (row.name == name)
            return row.code;
    return std::nullopt;
}

bool ansi_supported() {
    if (process_environment::get("NO_COLOR"))
        return false;
    return standard_output_is_terminal() && term_takes_control_sequences();
}

Result<std::string> coloured(NativeRuntime& runtime, const Value& text_value,
                             const Value& colour_value) {
    std::string text = TRY(text_or_empty(runtime, text_value));
    if (colour_value.is_null())
        return text;
    std::string name = TRY(runtime.render_value(colour_value));
    // Only ASCII letters fold: "RED" is red, a look-alike letter is no colour.
    std::optional<int> code = colour_code(ascii::lowered(name));
    if (!code || !ansi_supported())
        return text;
    return fmt::format("{}[{}m{}{}[0m", kEscape, *code, text, kEscape);
}

} // namespace

Result<Value> supports_ansi(NativeRuntime&, Positional&) {
    return Value::boolean(ansi_supported());
}

Result<Value> colour_text(NativeRuntime& runtime, Positional& arguments) {
    return Value::string(TRY(coloured(runtime, arguments[0], arguments[1])));
}

Result<Value> write(NativeRuntime& runtime, Positional& arguments) {
    TRY(runtime.emit_stdout(TRY(coloured(runtime, arguments[0], arguments[1]))));
    return Value();
}

Result<Value> write_line(NativeRuntime& runtime, Positional& arguments) {
    std::string line = TRY(coloured(runtime, arguments[0], arguments[1]));
    line += '\n';
    TRY(runtime.emit_stdout(line));
    return Value();
}

} // namespace tevo::stdlib::tui
