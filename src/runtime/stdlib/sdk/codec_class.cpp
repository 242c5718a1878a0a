#include "runtime/stdlib/sdk/codec_class.h"

#include "common/text_limits.h"
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/file_replacement.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib {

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

} // namespace

const Value* state_table(const Value& state) {
    const Value* table = state.is(Kind::Cell) ? &cell_content(state) : &state;
    return table->is(Kind::Dict) ? table : nullptr;
}

bool option(const Value& table, std::string_view name) {
    const auto& entries = dict_buffer(table).entries;
    auto found = entries.find(std::string(name));
    return found != entries.end() && found->second.is_truthy();
}

Result<void> require_file_access(NativeRuntime& runtime, std::string_view class_name, std::string_view method) {
    if (runtime.is_denied("fs"))
        return TevoCoreError::thrown(fmt::format("{}.{} is denied by runtime policy", class_name, method));
    return {};
}

Result<std::string> extract_path(const Positional& arguments, std::string_view class_name,
                                 std::string_view method) {
    if (arguments.empty() || !is_path_object(arguments[0]))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("{}.{} expects Path as first argument", class_name, method));
    return platform::resolve_fs_path(path_buf_from_value(arguments[0]));
}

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
    std::string text;
    int error = platform::read_whole_file(path, text, limit);
    if (error == platform::kFileTooLarge)
        return too_large(limit);
    if (error)
        return load_error(error);
    if (std::optional<utf8::Fault> fault = utf8::find_fault(text))
        return TevoCoreError::thrown("load failed: invalid UTF-8: " + utf8::describe(*fault));
    return text;
}

Result<void> dump_text_file(const std::string& path, std::string_view text) {
    if (int error = platform::replace_file(path, text))
        return dump_error(error);
    return {};
}

} // namespace tevo::stdlib
