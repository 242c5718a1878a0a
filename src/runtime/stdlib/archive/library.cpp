// The Archive class methods: load, dump, encode and decode.

#include "runtime/platform/file_replacement.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/archive/archive_dict.h"
#include "runtime/stdlib/archive/archive_library.h"
#include "runtime/stdlib/archive/paths.h"

#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

constexpr std::string_view kClassName = "Archive";

// The pointer leads into the call's own arguments, so it must not outlive them. Null stands for an
// argument that was not passed.
const Value* argument(const Positional& arguments, size_t index) {
    return index < arguments.size() ? &arguments[index] : nullptr;
}

// What a gz or bz2 member read from the file at `path` is called when its
// data carries no name: the file's name less the format's suffix.
std::optional<std::string> default_entry_name(std::string_view path, ArchiveFormat format) {
    std::optional<std::string_view> last = final_component(path);
    if (!last)
        return std::nullopt;
    std::string name = platform::display_path(*last);
    // Compares from the name's end with ASCII capitals lowered, so the suffix passed in must be in
    // lower case. The name changes only on a full match, and the result tells whether it did.
    auto drop_suffix = [&](std::string_view suffix) {
        if (name.size() < suffix.size())
            return false;
        for (size_t i = 0; i < suffix.size(); ++i) {
            char c = name[name.size() - suffix.size() + i];
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i])
                return false;
        }
        name.resize(name.size() - suffix.size());
        return true;
    };
    // "notes.TXT.GZ" read as gz gives "notes.TXT". At most one suffix goes, so "a.gz.gzip" gives
    // "a.gz". For the other formats the name stays whole.
    if (format == ArchiveFormat::bz2)
        drop_suffix(".bz2");
    else if (format == ArchiveFormat::gz && !drop_suffix(".gzip"))
        drop_suffix(".gz");
    // A file called just ".gz" has nothing left to serve as a name.
    if (name.empty())
        return std::nullopt;
    return name;
}

// Settles the format from the argument first, then the path's suffix, then the bytes. The first
// that answers wins, so a zip file called "x.tar" is decoded as tar unless the caller names the
// format.
Result<Value> load(NativeCall& call) {
    // Comes before the arguments are looked at, so a refused call reads no file.
    TRY(require_file_access(call.runtime, "Archive.load"));
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               "Archive.load expects Path as first argument");
    std::string path = TRY(expect_path(arguments[0], "Archive.load"));
    std::string bytes = TRY(read_file(path, "load"));
    ArchiveFormat format = TRY(format_of(argument(arguments, 1)));
    // Falling back to auto_detect keeps the question open for the test of the bytes below.
    if (format == ArchiveFormat::auto_detect)
        format = infer_format_from_path(path).value_or(ArchiveFormat::auto_detect);
    if (format == ArchiveFormat::auto_detect)
        format = TRY(detect_format_from_bytes(bytes));
    std::vector<ArchiveEntry> entries =
        TRY(decode_archive(bytes, format, default_entry_name(path, format)));
    return archive_to_value(format, std::move(entries));
}

// Settles the format from the argument, then from what the archive value itself carries, then from
// the path's suffix. There are no bytes to inspect yet, so when all three leave it open the call
// fails.
Result<Value> dump(NativeCall& call) {
    TRY(require_file_access(call.runtime, "Archive.dump"));
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               "Archive.dump expects Path as first argument");
    std::string path = TRY(expect_path(arguments[0], "Archive.dump"));
    if (arguments.size() < 2)
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               "Archive.dump expects Dict archive");
    ArchiveContents contents = TRY(archive_entries(call.runtime, arguments[1], "Archive.dump"));
    ArchiveFormat format = TRY(format_of(argument(arguments, 2)));
    if (format == ArchiveFormat::auto_detect)
        format = contents.format;
    if (format == ArchiveFormat::auto_detect)
        format = infer_format_from_path(path).value_or(ArchiveFormat::auto_detect);
    if (format == ArchiveFormat::auto_detect)
        return TevoCoreError::thrown(
            "Archive format is required when it cannot be inferred from path");
    // The whole archive is built in memory before the file is touched, so an entry that cannot be
    // encoded leaves an existing file as it was.
    std::string bytes = TRY(encode_archive(format, contents.entries));
    // Zero means success; any other value is the system's error number, turned into text for the
    // message.
    if (int error = platform::replace_file(path, bytes))
        return TevoCoreError::thrown(fmt::format("dump failed: {}", os_error_text(error)));
    return arguments[0];
}

// Works like dump without a path: the argument decides, then the format carried by the archive
// value, and if both leave it open the call fails.
Result<Value> encode(NativeCall& call) {
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               "Archive.encode expects Dict archive");
    ArchiveContents contents = TRY(archive_entries(call.runtime, arguments[0], "Archive.encode"));
    ArchiveFormat format = TRY(format_of(argument(arguments, 1)));
    if (format == ArchiveFormat::auto_detect)
        format = contents.format;
    if (format == ArchiveFormat::auto_detect)
        return TevoCoreError::thrown("Archive.encode requires an explicit format");
    return Value::binary(TRY(encode_archive(format, contents.entries)));
}

Result<Value> decode(NativeCall& call) {
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               "Archive.decode expects BinaryString, got Null");
    // Only binary strings are taken; a value of another kind is refused, not converted.
    if (!arguments[0].is(Kind::BinaryString))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("Archive.decode expects BinaryString, got {}", arguments[0].type_name()));
    // The argument holds the bytes for as long as the call runs.
    Value held = arguments[0];
    // This is a view, not a copy, so the decoding below depends on the value above staying alive.
    std::string_view bytes = held.text();
    ArchiveFormat format = TRY(format_of(argument(arguments, 1)));
    if (format == ArchiveFormat::auto_detect)
        format = TRY(detect_format_from_bytes(bytes));
    // There is no path here to borrow a name from, so no default name is given for a gz or bz2
    // member.
    return archive_to_value(format, TRY(decode_archive(bytes, format, std::nullopt)));
}

// Ties the names that scripts call to the functions above. A new method needs a row here to be
// reachable through the class.
constexpr MethodRow kStaticMethods[] = {
    {"load", load},
    {"dump", dump},
    {"encode", encode},
    {"decode", decode},
};

constexpr ClassRows kClasses[] = {{.name = kClassName, .static_methods = kStaticMethods}};

constexpr ImportPath kPaths[] = {{.path = "std/archive", .classes = kClasses}};

} // namespace

// The tables have static storage, so the span stays valid after the call.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::archive
