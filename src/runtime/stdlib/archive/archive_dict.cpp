/*
 * Turns archive Dicts into ArchiveContents and lists of entries back into Dicts. archive_entries()
 * checks the Dict from the outside in, has read_entry() load each element in order, and settles
 * the format last, so a bad entry is reported before a bad format. Wrong argument kinds fail as
 * Type exceptions; denied access and file errors are thrown without that class. The first failure
 * ends the call and no partial contents come back.
 */
#include "runtime/stdlib/archive/archive_dict.h"

#include "common/number_text.h"
#include "runtime/object/object.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

// The value of a Dict's key, or nothing.
const Value* find_key(const Value& dict, std::string_view key) {
    // The pointer leads into the Dict's own entries, so it holds only while they stay unchanged.
    // The callers check for Kind::Dict first.
    const auto& entries = dict_buffer(dict).entries;
    auto found = entries.find(std::string(key));
    return found == entries.end() ? nullptr : &found->second;
}

TevoCoreError type_error(std::string message) {
    return TevoCoreError::thrown_exception(ExceptionClass::Type, message);
}

// One element of `entries`, at `index`.
Result<ArchiveEntry> read_entry(NativeRuntime& runtime, const Value& element, size_t index,
                                std::string_view operation) {
    const Value& entry = through_cells(element);
    if (!entry.is(Kind::Dict))
        return type_error(
            fmt::format("{} expects archive.entries[{}] to be a Dict", operation, index));
    const Value* path = find_key(entry, "path");
    // A path that is missing or has no text form is no error: the entry simply has no path.
    std::optional<std::string> text = path ? stringify(*path) : std::nullopt;
    auto missing_data = [&] {
        return type_error(
            fmt::format("{} archive.entries[{}] expects BinaryString data or Path data_from",
                        operation, index));
    };
    if (dict_buffer(entry).entries.empty())
        return missing_data();
    const Value* data = find_key(entry, "data");
    // Inline data wins: "data_from" is then not looked at and no file access is needed, so such
    // entries work with "fs" denied.
    if (data && data->is(Kind::BinaryString))
        return ArchiveEntry{std::move(text), std::string(data->text())};
    // Null counts as absent and falls through to "data_from"; any other kind fails even when
    // "data_from" is given.
    if (data && !data->is_null())
        return type_error(fmt::format("{} archive.entries[{}].data expects BinaryString, got {}",
                                      operation, index, data->type_name()));
    const Value* data_from = find_key(entry, "data_from");
    if (!data_from || data_from->is_null())
        return missing_data();
    // Comes before the path is resolved and the file opened, so a denied call reads nothing.
    TRY(require_file_access(runtime, operation));
    std::string file = TRY(
        expect_path(*data_from, fmt::format("{} archive.entries[{}].data_from", operation, index)));
    return ArchiveEntry{std::move(text), TRY(read_file(file, "archive read"))};
}

// Writes the keys that read_entry() looks up. "path" is present even when the entry has none.
Value entry_value(ArchiveEntry entry) {
    auto* buffer = new DictBuffer();
    buffer->entries.emplace("path", entry.path ? Value::string(std::move(*entry.path)) : Value());
    buffer->entries.emplace("data", Value::binary(std::move(entry.data)));
    return make_dict(Kind::Dict, buffer);
}

} // namespace

std::optional<std::string> stringify(const Value& value) {
    switch (value.kind()) {
    case Kind::Boolean: return value.as_boolean() ? "1" : "0";
    case Kind::Number: {
        double number = value.as_number();
        // -0.0 == 0 holds, so only the sign bit tells negative zero apart.
        if (number == 0 && std::signbit(number))
            return "-0";
        return number_text(number);
    }
    case Kind::String: return std::string(value.text());
    // Recursion also unwraps a cell held in a cell.
    case Kind::Cell: return stringify(cell_content(value));
    default: return std::nullopt;
    }
}

Result<ArchiveFormat> format_of(const Value* value) {
    // `text` owns the characters that the view passed on refers to, so it has to outlive the call.
    std::optional<std::string> text = value ? stringify(*value) : std::nullopt;
    return normalize_format(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

Result<std::string> expect_path(const Value& value, std::string_view operation) {
    if (!is_path_object(value))
        return type_error(fmt::format("{} expects Path as first argument", operation));
    return platform::resolve_fs_path(path_buf_from_value(value));
}

Result<void> require_file_access(NativeRuntime& runtime, std::string_view operation) {
    if (runtime.is_denied(Capability::fs))
        return TevoCoreError::thrown(fmt::format("{} is denied by runtime policy", operation));
    return {};
}

Result<std::string> read_file(const std::string& path, std::string_view what) {
    std::string bytes;
    // Zero means success; anything else is the error number that os_error_text() words.
    if (int error = platform::read_whole_file(path, bytes))
        return TevoCoreError::thrown(fmt::format("{} failed: {}", what, os_error_text(error)));
    return bytes;
}

Result<ArchiveContents> archive_entries(NativeRuntime& runtime, const Value& archive,
                                        std::string_view operation) {
    const Value& dict = through_cells(archive);
    if (!dict.is(Kind::Dict))
        return type_error(
            fmt::format("{} expects Dict archive, got {}", operation, dict.type_name()));
    const Value* entries = find_key(dict, "entries");
    if (!entries)
        return type_error(fmt::format("{} expects archive.entries to be an Array", operation));
    const Value& list = through_cells(*entries);
    if (!list.is(Kind::Array))
        return type_error(fmt::format("{} expects archive.entries to be an Array, got {}",
                                      operation, list.type_name()));
    // A copy of the elements: reading a file may not run script code, but
    // the list must not be held by reference across anything that could.
    ArrayItems elements = array_items(list);
    ArchiveContents contents;
    contents.entries.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        contents.entries.push_back(TRY(read_entry(runtime, elements[i], i, operation)));
    // With no "format" key find_key() gives null, which format_of() accepts.
    contents.format = TRY(format_of(find_key(dict, "format")));
    return contents;
}

Value archive_to_value(ArchiveFormat format, std::vector<ArchiveEntry> entries) {
    std::vector<Value> items;
    items.reserve(entries.size());
    // Each entry is moved from, so its bytes are not copied on the way into entry_value().
    for (ArchiveEntry& entry : entries)
        items.push_back(Value::into_shared_if_composite(entry_value(std::move(entry))));
    auto* buffer = new DictBuffer();
    buffer->entries.emplace("format", Value::string(format_name(format)));
    buffer->entries.emplace(
        "entries", Value::into_shared_if_composite(make_array(Kind::Array, std::move(items))));
    return make_dict(Kind::Dict, buffer);
}

} // namespace tevo::stdlib::archive
