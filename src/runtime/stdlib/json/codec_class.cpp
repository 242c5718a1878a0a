/*
 * Holds the steps that codec methods share: reading options from an object's state, checking
 * arguments, and moving whole texts between files and memory. For file work a caller asks
 * require_file_access, gets the path from extract_path, then calls load_text_file or
 * dump_text_file. Those last two do not consult the policy themselves, so the order matters.
 * Failures come back as error results that scripts see as exceptions, and texts taken in, from a
 * file or a BinaryString, are checked to be UTF-8.
 */
#include "runtime/stdlib/json/codec_class.h"

#include "common/text_limits.h"
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/file_replacement.h"
#include "runtime/stdlib/io/paths.h"
#include "runtime/value/records.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::stdlib::json {

namespace {

TevoCoreError load_error(int os_error_number) {
    return TevoCoreError::thrown("load failed: " + os_error_text(os_error_number));
}

TevoCoreError dump_error(int os_error_number) {
    return TevoCoreError::thrown("dump failed: " + os_error_text(os_error_number));
}

TevoCoreError too_large(size_t limit) {
    return TevoCoreError::thrown(
        fmt::format("load failed: file is too large: more than {} bytes", limit));
}

bool is_path_object(const Value& value) {
    static const Symbol kPath = Symbol::intern("Path");
    return value.is(Kind::Object) && value.as<ObjectValue>()->klass->name == kPath;
}

} // namespace

// Looks through one cell at most and returns nullptr when no Dict is there. The pointer borrows
// from `state` and must not outlive it.
const Value* state_table(const Value& state) {
    const Value* table = state.is(Kind::Cell) ? &cell_content(state) : &state;
    return table->is(Kind::Dict) ? table : nullptr;
}

// A missing entry reads as false. `table` must already be a Dict, such as a non-null result of
// state_table, since its kind is not checked here.
bool option(const Value& table, std::string_view name) {
    const auto& entries = dict_buffer(table).entries;
    auto found = entries.find(std::string(name));
    return found != entries.end() && found->second.is_truthy();
}

Result<void> require_file_access(Runtime& runtime, std::string_view class_name, std::string_view method) {
    if (runtime.is_denied("fs"))
        return TevoCoreError::thrown(fmt::format("{}.{} is denied by runtime policy", class_name, method));
    return {};
}

Result<std::string> extract_path(const Positional& arguments, std::string_view class_name,
                                 std::string_view method) {
    // A missing argument and one of the wrong type give the same Type exception; further arguments
    // are ignored.
    if (arguments.empty() || !is_path_object(arguments[0]))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("{}.{} expects Path as first argument", class_name, method));
    return platform::resolve_fs_path(io::path_buf_from_value(arguments[0]));
}

// The text is not copied: the returned view points into the first argument and is good only while
// that value lives.
Result<std::string_view> binarystring_to_text(const Positional& arguments, std::string_view class_name) {
    std::string operation = fmt::format("{}.decode_binarystring", class_name);
    if (arguments.empty())
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects BinaryString, got Null", operation));
    const Value& bytes = arguments[0];
    if (!bytes.is(Kind::BinaryString))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("{} expects BinaryString, got {}", operation, bytes.type_name()));
    if (std::optional<utf8::Fault> fault = utf8::find_fault(bytes.text()))
        return TevoCoreError::thrown(
            fmt::format("{} failed: invalid UTF-8: {}", operation, utf8::describe(*fault)));
    return bytes.text();
}

Result<std::string> load_text_file(const std::string& path, size_t limit) {
    platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return load_error(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return load_error(errno);
    // Refuses a large regular file before reading it; a size equal to the limit passes. For a pipe
    // the size says nothing about the length, so the loop does the counting.
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > limit)
        return too_large(limit);
    std::string text;
    // A regular file reads in one piece; anything else (a pipe, a file
    // still growing) in chunks up to the limit.
    size_t chunk = S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) + 1 : size_t{1} << 16;
    for (;;) {
        size_t filled = text.size();
        // Checked before growing, so a stream without end stops after passing the limit by one
        // chunk at most.
        if (filled > limit)
            return too_large(limit);
        text.resize(filled + chunk);
        ssize_t got = ::read(file.get(), text.data() + filled, chunk);
        if (got < 0) {
            if (errno == EINTR) {
                // Takes back the zero bytes that resize added; otherwise the retry would count
                // them as file content.
                text.resize(filled);
                continue;
            }
            return load_error(errno);
        }
        // Keeps just what arrived. A short read is not the end of the file; only a read of 0 bytes
        // is.
        text.resize(filled + static_cast<size_t>(got));
        if (got == 0)
            break;
        chunk = size_t{1} << 16;
    }
    if (text.size() > limit)
        return too_large(limit);
    // Checked on the whole text, because a chunk may end in the middle of a character.
    if (std::optional<utf8::Fault> fault = utf8::find_fault(text))
        return TevoCoreError::thrown("load failed: invalid UTF-8: " + utf8::describe(*fault));
    return text;
}

Result<void> dump_text_file(const std::string& path, std::string_view text) {
    // replace_file gives 0 on success, otherwise the error number that goes into the message.
    if (int error = platform::replace_file(path, text))
        return dump_error(error);
    return {};
}

} // namespace tevo::stdlib::json
