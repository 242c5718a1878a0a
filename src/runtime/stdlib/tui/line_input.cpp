// `readline`: one line from the user, with a prompt, a default answer and
// an optional completion function. A terminal gets the line editor;
// anything else is read as it comes, through the process's buffered
// standard input.

#include "common/utf8.h"
#include "runtime/platform/standard_input.h"
#include "runtime/stdlib/tui/completion_hook.h"
#include "runtime/stdlib/tui/line_editor.h"
#include "runtime/stdlib/tui/terminal.h"
#include "runtime/stdlib/tui/terminal_environment.h"
#include "runtime/stdlib/tui/tui_library.h"

namespace tevo::stdlib::tui {

namespace {

// Up to the next line feed, without the line ends; the default for an
// empty line and at the end of input.
Result<std::string> read_plain_line(std::string_view prompt, std::string fallback) {
    if (!prompt.empty())
        TRY(write_terminal(prompt));
    std::string line = TRY(platform::StandardInput::process().read_line());
    if (!utf8::is_valid(line))
        return TevoCoreError::io("stream did not contain valid UTF-8");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line.empty() ? fallback : line;
}

// Editor failures, the terminal refusing raw mode among them, are Runtime
// errors with the failing operation's text.
TevoCoreError editor_error(const TevoCoreError& error) {
    return TevoCoreError::runtime(error.message());
}

Result<std::string> read_edited_line(NativeRuntime& runtime, std::string_view prompt,
                                     std::string fallback, const std::optional<Value>& completer) {
    // A terminal that takes no control sequences gets no editing.
    if (!term_takes_control_sequences() || !standard_output_is_terminal()) {
        Result<std::string> line = read_plain_line(prompt, std::move(fallback));
        if (line.is_error())
            return editor_error(line.error());
        return line;
    }
    std::optional<CallbackReadlineHelper> helper;
    if (completer)
        helper.emplace(std::string(prompt), *completer, runtime.kept());
    Result<EditedLine> edited = edit_line(prompt, helper ? &*helper : nullptr);
    if (edited.is_error())
        return editor_error(edited.error());
    EditedLine& line = edited.value();
    if (line.end != EditedLine::End::Line || line.text.empty())
        return fallback;
    return std::move(line.text);
}

Result<std::string> read_line(NativeRuntime& runtime, std::string_view prompt, std::string fallback,
                              const std::optional<Value>& completer) {
    if (standard_input_is_terminal())
        return read_edited_line(runtime, prompt, std::move(fallback), completer);
    return read_plain_line(prompt, std::move(fallback));
}

} // namespace

Result<Value> readline(NativeRuntime& runtime, Positional& arguments) {
    std::string prompt = TRY(text_or_empty(runtime, arguments[0]));
    std::string fallback = TRY(text_or_empty(runtime, arguments[1]));
    const Value& completion = arguments[2];
    if (!completion.is_null() && !completion.is(Kind::Function) &&
        !completion.is(Kind::NativeFunction))
        return TevoCoreError::runtime("readline completion must be Function or null");
    std::optional<Value> completer;
    if (!completion.is_null())
        completer = completion;
    if (standard_input_is_terminal())
        return Value::string(TRY(read_line(runtime, prompt, std::move(fallback), completer)));
    // Without a terminal the prompt is part of the run's output.
    TRY(runtime.emit_stdout(prompt));
    return Value::string(TRY(read_line(runtime, "", std::move(fallback), completer)));
}

Result<Value> readline_supports_completion(NativeRuntime&, Positional&) {
    return Value::boolean(standard_input_is_terminal());
}

} // namespace tevo::stdlib::tui
