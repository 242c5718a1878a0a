/*
 * Answers questions about the environment and the standard descriptors, and renders script
 * arguments as text. Both variable lookups go through environment_text, so a value that is not
 * valid UTF-8 acts as if unset.
 */
#include "runtime/stdlib/tui/terminal_environment.h"

#include "common/process_environment.h"
#include "common/utf8.h"

#include <charconv>
#include <unistd.h>

namespace tevo::stdlib::tui {

std::optional<std::string> environment_text(const char* name) {
    std::optional<std::string> value = process_environment::get(name);
    if (!value || !utf8::is_valid(*value))
        return std::nullopt;
    return value;
}

bool term_takes_control_sequences() {
    std::optional<std::string> term = environment_text("TERM");
    return term && !term->empty() && *term != "dumb";
}

bool standard_input_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool standard_output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

uint64_t listing_width() {
    constexpr uint64_t kDefault = 80;
    std::optional<std::string> text = environment_text("COLUMNS");
    if (!text)
        return kDefault;
    // "+120" gives 120. Only one sign is removed, so "++5" falls back to 80.
    std::string_view digits = *text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    // from_chars takes no sign for unsigned types, so only digits pass.
    uint64_t width = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // Parsing must reach the end of the text: "80x" stops at 'x' and gives the default, as does a
    // number beyond 64 bits.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        width == 0)
        return kDefault;
    return width;
}

Result<std::string> text_or_empty(NativeRuntime& runtime, const Value& value) {
    if (value.is_null())
        return std::string();
    return runtime.render_value(value);
}

} // namespace tevo::stdlib::tui
