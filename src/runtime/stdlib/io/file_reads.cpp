// Path methods that read files: whole files as bytes or text, line lists
// and the line loop.

#include "runtime/stdlib/io/file_reads.h"

#include "common/utf8.h"
#include "runtime/platform/file_io.h"
#include "runtime/stdlib/io/file_async.h"
#include "runtime/stdlib/io/path_call.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/records.h"

#include <cerrno>
#include <fcntl.h>

namespace tevo::stdlib::io {

TevoCoreError io_error(int os_error_number) {
    return TevoCoreError::runtime("IOError: " + os_error_text(os_error_number));
}

TevoCoreError invalid_utf8_error() {
    return TevoCoreError::runtime("IOError: stream did not contain valid UTF-8");
}

// The bytes go from the read buffer into the value in one copy, checked
// before they move: lines are the hot path of every line loop.
Value line_value(std::string_view line, bool raw, bool with_feed) {
    // The feed is counted in `size` from the start: "ab" needs 3 bytes, "ab\n" stays at 2, and an
    // empty line becomes a single feed.
    bool add_feed = with_feed && !line.ends_with('\n');
    size_t size = line.size() + (add_feed ? 1 : 0);
    // Replacing invalid bytes can change the length, so this case builds its own string and does
    // not rely on `size` or the inline buffer.
    if (!raw && !utf8::is_valid(line)) {
        std::string text(line);
        if (add_feed)
            text.push_back('\n');
        return Value::string(platform::display_path(text));
    }
    // `size` already includes an added feed, so the write at bytes[line.size()] stays inside the
    // buffer. A line of exactly kInlineTextLimit bytes that still needs a feed takes the longer
    // way below.
    if (size <= Value::kInlineTextLimit) {
        char bytes[Value::kInlineTextLimit];
        std::copy(line.begin(), line.end(), bytes);
        if (add_feed)
            bytes[line.size()] = '\n';
        std::string_view short_text(bytes, size);
        return raw ? Value::binary(short_text) : Value::string(short_text);
    }
    std::string text;
    // Reserving the final size lets the line and its feed go in with a single allocation.
    text.reserve(size);
    text.append(line);
    if (add_feed)
        text.push_back('\n');
    return raw ? Value::binary(std::move(text)) : Value::string(std::move(text));
}

Value line_array(std::string_view bytes, bool raw) {
    std::vector<Value> lines;
    platform::for_each_line(bytes,
                            [&](std::string_view line) { lines.push_back(line_value(line, raw)); });
    return make_array(Kind::Array, std::move(lines));
}

namespace {

// Argument count and warning come before the read, so a wrong call fails without touching the
// file.
Result<std::string> read_resolved(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    std::string bytes;
    if (int error = platform::read_whole_file(call.resolved(), bytes))
        return io_error(error);
    return bytes;
}

// O_CLOEXEC keeps the descriptor from leaking into programs started while the file is open.
Result<platform::FileDescriptor> open_resolved(PathCall& call) {
    platform::FileDescriptor file(open(call.resolved().c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return io_error(errno);
    return file;
}

// Calls `each(line)` for the file's lines in order until it returns
// false or fails.
template <typename Each>
Result<void> read_lines(PathCall& call, Each each) {
    platform::FileDescriptor file = TRY(open_resolved(call));
    platform::LineReader reader(file.get());
    std::string_view line;
    // A result of 0 ends the loop, 1 means `line` was filled, and other values go to io_error.
    // `line` is only a view, so `each` has to copy what it wants to keep before the next round.
    while (int got = reader.next(line)) {
        if (got != 1)
            return io_error(got);
        if (!TRY(each(line)))
            break;
    }
    return {};
}

// The callback always asks for more, so the file is read to its end. If reading fails part way,
// the lines gathered so far are dropped and only the error is returned.
Result<Value> lines_method(PathCall& call, bool raw) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    ArrayItems lines;
    TRY(read_lines(call, [&](std::string_view line) -> Result<bool> {
        lines.push_back(line_value(line, raw));
        return true;
    }));
    return make_array(Kind::Array, std::move(lines));
}

} // namespace

Result<Value> path_slurp(PathCall& call) {
    return Value::binary(TRY(read_resolved(call)));
}

Result<Value> path_slurp_utf8(PathCall& call) {
    std::string text = TRY(read_resolved(call));
    // Whole-file text is strict and rejects invalid UTF-8, whereas path_lines_utf8 replaces the
    // bad bytes and goes on.
    if (!utf8::is_valid(text))
        return invalid_utf8_error();
    return Value::string(std::move(text));
}

Result<Value> path_lines(PathCall& call) {
    return lines_method(call, true);
}

Result<Value> path_lines_utf8(PathCall& call) {
    return lines_method(call, false);
}

// Only a wrong argument count fails at once. A file that cannot be read shows up later, as the
// error of the finished task.
Result<Value> path_slurp_async(PathCall& call) {
    TRY(call.require_arity(0));
    return async_read_bytes_task(call.runtime(), call.resolved());
}

Result<Value> path_slurp_utf8_async(PathCall& call) {
    TRY(call.require_arity(0));
    return async_read_utf8_task(call.runtime(), call.resolved());
}

Result<Value> path_lines_async(PathCall& call) {
    TRY(call.require_arity(0));
    return async_lines_task(call.runtime(), call.resolved(), true);
}

Result<Value> path_lines_utf8_async(PathCall& call) {
    TRY(call.require_arity(0));
    return async_lines_task(call.runtime(), call.resolved(), false);
}

Result<Value> path_each_line(PathCall& call) {
    Positional& arguments = call.arguments();
    // The second argument is optional, so the count is checked as a range here and not through
    // require_arity.
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime("each_line() expects one or two arguments");
    // The loop keeps its own Value of the callback while script code runs.
    Value callback = arguments[0];
    bool raw = arguments.size() == 2 && arguments[1].is_truthy();
    TRY(call.warn());
    // Lines are handed over as they are read and not collected, so a large file need not fit in
    // memory. An error from the callback stops the loop and is passed on; its return value is
    // ignored. When a read fails midway, the earlier lines have already been delivered.
    TRY(read_lines(call, [&](std::string_view line) -> Result<bool> {
        // Every line reaches the callback with a line feed, the last too.
        TRY(call_positional(call.runtime(), callback, line_value(line, raw, true)));
        return true;
    }));
    return path_value(call.runtime(), call.stored());
}

} // namespace tevo::stdlib::io
