/*
 * Turns the arguments of a file method, and what the platform layer reports, into plain C++ text
 * or a thrown error worded for scripts. The functions share no state and the caller chains them.
 * require_file_access has to come first, because the others take no runtime and so cannot ask
 * about the capability themselves. Text is checked as UTF-8 where it comes in, from a BinaryString
 * or from a file, but not where it is written.
 */
#include "runtime/stdlib/sdk/file_arguments.h"

#include "common/text_limits.h"
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/path_values.h"

#include <fmt/format.h>

namespace tevo::stdlib {

Result<void> require_file_access(NativeRuntime& runtime, std::string_view operation) {
    if (runtime.is_denied(Capability::fs))
        return TevoCoreError::thrown(fmt::format("{} is denied by runtime policy", operation));
    return {};
}

Result<std::string> extract_path(const Positional& arguments, std::string_view operation) {
    // The empty test comes first so that arguments[0] is not read from an empty list.
    if (arguments.empty() || !is_path_object(arguments[0]))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type, fmt::format("{} expects Path as first argument", operation));
    return platform::resolve_fs_path(path_buf_from_value(arguments[0]));
}

Result<std::string_view> binarystring_to_text(const Positional& arguments,
                                              std::string_view operation) {
    // A missing argument is reported as if Null had been passed.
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
    // The view borrows the argument's bytes, so it must not be used once that value is gone.
    return bytes.text();
}

Result<std::string> load_text_file(const std::string& path, std::string_view word, size_t limit) {
    std::string text;
    int error = platform::read_whole_file(path, text, limit);
    // Tested before the general failure, whose text would not give the limit. With word "CSV.load"
    // and limit 10 the text is "CSV.load failed: file is too large: more than 10 bytes".
    if (error == platform::kFileTooLarge)
        return TevoCoreError::thrown(
            fmt::format("{} failed: file is too large: more than {} bytes", word, limit));
    if (error)
        return TevoCoreError::thrown(fmt::format("{} failed: {}", word, os_error_text(error)));
    if (std::optional<utf8::Fault> fault = utf8::find_fault(text))
        return TevoCoreError::thrown(
            fmt::format("{} failed: invalid UTF-8: {}", word, utf8::describe(*fault)));
    return text;
}

Result<void> write_text_file(const std::string& path, std::string_view text, std::string_view word,
                             bool append) {
    if (int error = platform::write_whole_file(path, text, append))
        return TevoCoreError::thrown(fmt::format("{} failed: {}", word, os_error_text(error)));
    return {};
}

} // namespace tevo::stdlib
