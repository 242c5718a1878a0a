// Path methods that write files: whole-file writes and appends of bytes
// or text, their asynchronous forms, and the creation of empty files.

#include "runtime/platform/file_io.h"
#include "runtime/stdlib/io/file_async.h"
#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/io/file_tree.h"
#include "runtime/stdlib/io/path_call.h"
#include "runtime/stdlib/io/path_names.h"

#include <fmt/format.h>

namespace tevo::stdlib::io {

namespace {

struct WriteForm {
    const char* name; // the synchronous name, in messages
    Kind kind;
    bool append;
    // Failures name the path too.
    bool path_in_error;
};

// By FileWrite.
constexpr WriteForm kForms[] = {
    {"spew", Kind::BinaryString, false, true},
    {"spew_utf8", Kind::String, false, true},
    {"append", Kind::BinaryString, true, false},
    {"append_utf8", Kind::String, true, true},
};

// The bytes to write, after the count and type checks.
Result<std::string_view> checked_bytes(PathCall& call, const WriteForm& form) {
    TRY(call.require_arity(1));
    const Value& data = call.arguments()[0];
    if (!data.is(form.kind))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("Path.{} expects {}, got {}", form.name,
                                              form.kind == Kind::String ? "String" : "BinaryString",
                                              call.runtime().typeof_name(data)));
    return data.text();
}

} // namespace

Result<Value> path_write(PathCall& call) {
    const WriteForm& form = kForms[call.datum()];
    std::string_view bytes = TRY(checked_bytes(call, form));
    TRY(call.warn());
    if (int error = platform::write_whole_file(call.resolved(), bytes, form.append))
        return form.path_in_error ? io_path_error(call.resolved(), error) : io_error(error);
    return Value();
}

Result<Value> path_write_async(PathCall& call) {
    const WriteForm& form = kForms[call.datum()];
    std::string bytes(TRY(checked_bytes(call, form)));
    return async_write_bytes_task(call.runtime(), call.resolved(), std::move(bytes), form.append);
}

Result<Value> path_touch(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    if (int error = platform::touch_file(call.resolved()))
        return io_path_error(call.resolved(), error);
    return path_value(call.runtime(), call.stored());
}

Result<Value> path_touchpath(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    // The parent of the resolved path, "." when it has none.
    std::string parent = path_parent(call.resolved());
    if (int error = parent.empty() ? 0 : make_directories(parent))
        return io_path_error(call.resolved(), error);
    if (int error = platform::touch_file(call.resolved()))
        return io_path_error(call.resolved(), error);
    return Value();
}

} // namespace tevo::stdlib::io
