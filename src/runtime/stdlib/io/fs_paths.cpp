/*
 * Shared helpers for the Path methods: they build IOError values, give the debug warning about
 * blocking work, turn a stat record into a script Dict and form the keys of read cursors. Paths go
 * through platform::display_path before they enter a message or a key. The helpers keep no state,
 * so their order matters only to callers, which warn before they touch the file system.
 */
#include "common/utf8.h"
#include "runtime/stdlib/io/paths.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/records.h"

#include <cerrno>
#include <fmt/format.h>
#include <unistd.h>

namespace tevo::stdlib::io {

TevoCoreError io_path_error(std::string_view path, int os_error_number) {
    return io_path_error(path, os_error_text(os_error_number));
}

TevoCoreError io_path_error(std::string_view path, std::string_view description) {
    return TevoCoreError::runtime(
        fmt::format("IOError: {}: {}", platform::display_path(path), description));
}

// Debug level 0 returns before the message is formatted. Callers wrap the result in TRY, so an
// error from the warning ends the method before its file work.
Result<void> warn_blocking_path_operation(NativeRuntime& runtime, std::string_view method) {
    if (runtime.debug_level() == 0)
        return {};
    return runtime.warn_blocking_operation(fmt::format("std/io Path.{}", method));
}

Value stat_dict(const struct stat& status) {
    auto* table = new DictBuffer();
    auto& entries = table->entries;
    entries.reserve(13);
    auto put = [&](const char* key, double number) { entries.emplace(key, Value::number(number)); };
    put("size", static_cast<double>(static_cast<uint64_t>(status.st_size)));
    put("dev", static_cast<double>(static_cast<uint64_t>(status.st_dev)));
    put("ino", static_cast<double>(static_cast<uint64_t>(status.st_ino)));
    put("mode", static_cast<double>(static_cast<uint32_t>(status.st_mode)));
    put("nlink", static_cast<double>(static_cast<uint64_t>(status.st_nlink)));
    put("uid", static_cast<double>(static_cast<uint32_t>(status.st_uid)));
    put("gid", static_cast<double>(static_cast<uint32_t>(status.st_gid)));
    put("rdev", static_cast<double>(static_cast<uint64_t>(status.st_rdev)));
    // Times stay signed, so one before 1970 comes out negative; the nanosecond part is dropped.
    put("atime", static_cast<double>(static_cast<int64_t>(status.st_atim.tv_sec)));
    put("mtime", static_cast<double>(static_cast<int64_t>(status.st_mtim.tv_sec)));
    put("ctime", static_cast<double>(static_cast<int64_t>(status.st_ctim.tv_sec)));
    put("blksize", static_cast<double>(static_cast<uint64_t>(status.st_blksize)));
    put("blocks", static_cast<double>(static_cast<uint64_t>(status.st_blocks)));
    return make_dict(Kind::Dict, table);
}

// The suffix gives raw and text reading of one path separate positions: "/tmp/a" yields
// "/tmp/a:raw" and "/tmp/a:text".
std::string path_cursor_key(std::string_view path, bool raw) {
    return fmt::format("{}:{}", platform::display_path(path), raw ? "raw" : "text");
}

} // namespace tevo::stdlib::io
