#include "runtime/stdlib/io/temporaries.h"

#include "common/process_environment.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/io/file_io.h"
#include "runtime/stdlib/io/file_tree.h"
#include "runtime/stdlib/io/paths.h"

#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tevo::stdlib::io {

namespace {

constexpr uint32_t kAttempts = 1000;

std::string temporary_directory() {
    std::optional<std::string> configured = process_environment::get("TMPDIR");
    return configured && !configured->empty() ? std::move(*configured) : "/tmp";
}

uint64_t nanoseconds_since_epoch() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// 0, or the error of the creation.
int create(TemporaryKind kind, const std::string& path) {
    if (kind == TemporaryKind::dir)
        return mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
    FileDescriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return file.is_open() ? 0 : errno;
}

} // namespace

std::string temp_path(std::string_view suffix, uint32_t attempt) {
    return join_paths(temporary_directory(), fmt::format("tevo-core-{}-{}-{}{}", getpid(),
                                                         nanoseconds_since_epoch(), attempt, suffix));
}

Result<Value> make_temporary(Runtime& runtime, TemporaryKind kind) {
    bool dir = kind == TemporaryKind::dir;
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = temp_path(dir ? ".d" : ".tmp", attempt);
        int error = create(kind, path);
        if (error == 0)
            return path_object_with_cleanup(runtime, std::move(path), dir ? "dir" : "file");
        if (error != EEXIST)
            return io_path_error(path, error);
    }
    return TevoCoreError::runtime(dir ? "IOError: could not create temporary directory"
                                      : "IOError: could not create temporary file");
}

void remove_marked_temporary(Runtime& runtime, const Value& object) {
    auto& record = *object.as<ObjectValue>();
    if (record.native_mark == 0 || runtime.is_denied("fs"))
        return;
    auto kind = static_cast<TemporaryKind>(std::exchange(record.native_mark, 0));
    std::string path = resolve_fs_path(stored_path(object, record.base));
    if (kind == TemporaryKind::file)
        unlink(path.c_str());
    else
        remove_tree(path);
}

} // namespace tevo::stdlib::io
