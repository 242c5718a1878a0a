// Path methods that read files: whole files as bytes or text, line lists,
// the line reader whose position the runtime keeps, and the line loop.

#include "common/utf8.h"
#include "runtime/runtime_inner.h"
#include "runtime/stdlib/io/file_async.h"
#include "runtime/stdlib/io/file_io.h"
#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/io/path_call.h"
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

Value line_value(std::string_view line, bool raw) {
    if (raw)
        return Value::binary(line);
    if (utf8::is_valid(line))
        return Value::string(line);
    return Value::string(utf8::encode(utf8::decode_lossy(line)));
}

Value line_value(std::string&& line, bool raw) {
    if (raw)
        return Value::binary(std::move(line));
    if (utf8::is_valid(line))
        return Value::string(std::move(line));
    return Value::string(utf8::encode(utf8::decode_lossy(line)));
}

Value line_array(std::string_view bytes, bool raw) {
    std::vector<Value> lines;
    for_each_line(bytes, [&](std::string_view line) { lines.push_back(line_value(line, raw)); });
    return make_array(Kind::Array, std::move(lines));
}

namespace {

Result<std::string> read_resolved(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    std::string bytes;
    if (int error = read_whole_file(call.resolved(), bytes))
        return io_error(error);
    return bytes;
}

} // namespace

Result<Value> path_slurp(PathCall& call) {
    return Value::binary(TRY(read_resolved(call)));
}

Result<Value> path_slurp_utf8(PathCall& call) {
    std::string text = TRY(read_resolved(call));
    if (!utf8::is_valid(text))
        return invalid_utf8_error();
    return Value::string(std::move(text));
}

Result<Value> path_lines(PathCall& call) {
    return line_array(TRY(read_resolved(call)), true);
}

Result<Value> path_lines_utf8(PathCall& call) {
    return line_array(TRY(read_resolved(call)), false);
}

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

Result<Value> path_next_line(PathCall& call) {
    Positional& arguments = call.arguments();
    if (arguments.size() > 1)
        return TevoCoreError::runtime("next_line() expects zero or one argument");
    bool raw = !arguments.empty() && arguments[0].is_truthy();
    TRY(call.warn());
    std::string bytes;
    if (int error = read_whole_file(call.resolved(), bytes))
        return io_error(error);
    uint64_t& position = call.runtime().inner().line_cursors[path_cursor_key(call.resolved(), raw)];
    uint64_t index = 0;
    std::optional<std::string_view> found;
    for_each_line(bytes, [&](std::string_view line) {
        if (index++ == position)
            found = line;
    });
    // At the end the cursor stays put, so lines added later are read.
    if (!found)
        return Value();
    ++position;
    return line_value(*found, raw);
}

Result<Value> path_each_line(PathCall& call) {
    Positional& arguments = call.arguments();
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime("each_line() expects one or two arguments");
    Value callback = arguments[0];
    bool raw = arguments.size() == 2 && arguments[1].is_truthy();
    TRY(call.warn());
    FileDescriptor file(open(call.resolved().c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return io_error(errno);
    std::string buffer(kIoBlockSize, '\0');
    std::string pending; // a line that runs past the end of the buffer
    auto deliver = [&](std::string_view line) -> Result<void> {
        std::string text;
        text.reserve(line.size() + 1);
        text.append(line).push_back('\n');
        CallArguments line_argument;
        line_argument.positional.push_back(line_value(std::move(text), raw));
        TRY(call.runtime().call_value(callback, std::move(line_argument)));
        return {};
    };
    while (true) {
        long count = read_some(file.get(), buffer.data(), buffer.size());
        if (count < 0)
            return io_error(errno);
        if (count == 0)
            break;
        std::string_view block(buffer.data(), static_cast<size_t>(count));
        while (!block.empty()) {
            size_t end = block.find('\n');
            if (end == std::string_view::npos) {
                pending.append(block);
                break;
            }
            if (pending.empty()) {
                TRY(deliver(block.substr(0, end)));
            } else {
                pending.append(block.substr(0, end));
                std::string line = std::move(pending);
                pending.clear();
                TRY(deliver(line));
            }
            block.remove_prefix(end + 1);
        }
    }
    if (!pending.empty())
        TRY(deliver(pending));
    return path_value(call.stored());
}

} // namespace tevo::stdlib::io
