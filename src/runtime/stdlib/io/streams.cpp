// The standard stream objects: STDIN reads lines from the process's one
// shared standard-input reader, a line at a time (so a read inside an
// `each_line` callback takes the next line, and a worker the callback waits
// for can read too); STDOUT and STDERR print through the runtime's output,
// exactly like the language's own output statements.

#include "common/utf8.h"
#include "runtime/platform/standard_input.h"
#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/io/io_library.h"
#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::io {

namespace {

// The next line as a Value, Null at the end. Text must be UTF-8; the raw
// form takes the bytes as they come.
Result<Value> next_input_line(bool raw) {
    Result<std::string> read = platform::StandardInput::process().read_line();
    if (read.is_error())
        return TevoCoreError::runtime("IOError: " + read.error().message());
    std::string line = read.release_value();
    if (line.empty())
        return Value();
    if (raw)
        return Value::binary(std::move(line));
    if (!utf8::is_valid(line))
        return invalid_utf8_error();
    return Value::string(std::move(line));
}

Result<Value> stdin_next_line(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.size() > 1)
        return TevoCoreError::runtime("next_line() expects zero or one argument");
    return next_input_line(!arguments.empty() && arguments[0].is_truthy());
}

Result<Value> stdin_each_line(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime("each_line() expects one or two arguments");
    Value callback = arguments[0];
    bool raw = arguments.size() == 2 && arguments[1].is_truthy();
    while (true) {
        Value line = TRY(next_input_line(raw));
        if (line.is_null())
            break;
        TRY(call_positional(call.runtime, callback, std::move(line)));
    }
    return stream_object("StandardInputStream");
}

Result<Value> print_to_stream(NativeCall& call, bool line_feed) {
    std::string text;
    for (const Value& argument : call.positional())
        text += TRY(call.runtime.render_value(argument));
    if (line_feed)
        text.push_back('\n');
    if (call.class_name == "StandardErrorStream")
        TRY(call.runtime.emit_stderr(text));
    else
        TRY(call.runtime.emit_stdout(text));
    return Value();
}

Result<Value> stream_print(NativeCall& call) {
    return print_to_stream(call, false);
}

Result<Value> stream_say(NativeCall& call) {
    return print_to_stream(call, true);
}

// Named arguments are ignored, as they always were by these methods.
constexpr MethodRow kInputMethods[] = {
    {"next_line", stdin_next_line, kPassed},
    {"each_line", stdin_each_line, kPassed},
};
constexpr MethodRow kOutputMethods[] = {
    {"print", stream_print, kPassed},
    {"say", stream_say, kPassed},
};

} // namespace

Value stream_object(std::string_view class_name) {
    static const NativeClassShape input("StandardInputStream");
    static const NativeClassShape output("StandardOutputStream");
    static const NativeClassShape error("StandardErrorStream");
    const NativeClassShape& shape = class_name == "StandardInputStream"    ? input
                                    : class_name == "StandardOutputStream" ? output
                                                                           : error;
    return make_native_object(shape, {}, Value::string(shape.name().view()));
}

std::span<const MethodRow> input_stream_methods() {
    return kInputMethods;
}

std::span<const MethodRow> output_stream_methods() {
    return kOutputMethods;
}

} // namespace tevo::stdlib::io
