/*
 * Creates temporary files and directories and sees to their removal by two routes. make_temporary
 * tries fresh names until one can be created, then path_object_with_cleanup wraps the path and
 * marks the object. The mark attaches a TemporaryHold, whose removal work runs from the runtime's
 * queue after the object is released. remove_marked_temporary removes at once and cancels that
 * work. Both routes ask whether files are denied at the time of removal, not of creation.
 */
#include "runtime/stdlib/io/temporaries.h"

#include "common/process_environment.h"
#include "runtime/object/object.h"
#include "runtime/platform/file_io.h"
#include "runtime/stdlib/io/file_tree.h"
#include "runtime/stdlib/io/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace tevo::stdlib::io {

namespace {

constexpr uint32_t kAttempts = 1000;

std::string temporary_directory() {
    std::optional<std::string> configured = process_environment::get("TMPDIR");
    // An empty TMPDIR counts as unset; joining onto it would not give a path under a temporary
    // directory.
    return configured && !configured->empty() ? std::move(*configured) : "/tmp";
}

uint64_t nanoseconds_since_epoch() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A clock set before 1970 would turn into a huge number in the unsigned cast below.
    if (now.tv_sec < 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// 0, or the error of the creation.
int create(TemporaryKind kind, const std::string& path) {
    // mkdir, like O_EXCL below, fails with EEXIST when the name is taken, so something already
    // there is never adopted as a temporary.
    if (kind == TemporaryKind::dir)
        return mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
    platform::FileDescriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The descriptor closes on return and leaves the empty file behind; errno is read before that
    // close could change it.
    return file.is_open() ? 0 : errno;
}

void remove_temporary(TemporaryKind kind, const std::string& path) {
    if (kind == TemporaryKind::file)
        unlink(path.c_str());
    else
        remove_tree(path);
}

// What a marked Path object holds of its temporary. The removal waits in
// the runtime's queue, which can ask whether files are denied when it
// runs: once the object is released before anything demolished it, or
// when the process ends at once.
class TemporaryHold final : public HeapObject {
public:
    TemporaryHold(NativeRuntime& runtime, TemporaryKind kind, std::string path)
        : m_path(std::move(path)) {
        // Captures a copy of m_path, because the parameter was already moved from. The work owns
        // its text and so does not depend on this hold, which may be gone when it runs.
        m_removal = runtime.hold_release_work([kind, path = m_path](NativeRuntime& runtime) {
            if (!runtime.is_denied(Capability::fs))
                remove_temporary(kind, path);
        });
    }

    const std::string& path() const { return m_path; }
    // Demolishing removed the temporary: nothing is left to do.
    void disarm() { m_removal.forget(); }

protected:
    // Hands the work to the queue; the file system is not touched from here.
    void drop_payload() override { m_removal.release(); }

private:
    std::string m_path;
    HeldReleaseWork m_removal;
};

} // namespace

void mark_temporary(NativeRuntime& runtime, ObjectValue& object, TemporaryKind kind,
                    std::string path) {
    object.native_mark = static_cast<uint8_t>(kind);
    object.native_resource = Ref<TemporaryHold>::make(runtime, kind, std::move(path));
}

Value path_object_with_cleanup(NativeRuntime& runtime, std::string path,
                               std::optional<std::string_view> cleanup) {
    std::optional<TemporaryKind> temporary;
    // No cleanup, or a text other than "file" and "dir", gives a plain Path object without a mark.
    if (cleanup == "file" || cleanup == "dir")
        temporary = cleanup == "dir" ? TemporaryKind::dir : TemporaryKind::file;
    // Resolved now, before the path is moved into the object, so a later change of the current
    // directory cannot point the removal at another file.
    std::string temporary_path = temporary ? platform::resolve_fs_path(path) : std::string();
    Value object = path_object(std::move(path));
    // Only a temporary has anything to do when demolished.
    if (temporary) {
        auto& record = *object.as<ObjectValue>();
        mark_temporary(runtime, record, *temporary, std::move(temporary_path));
        runtime.track_new_object(record);
    }
    return object;
}

// The attempt number keeps names apart even when the clock has not moved between two tries:
// process 41 at 2 s and 5 ns gives "tevo-core-41-2000000005-0.tmp", then "...-1.tmp".
std::string temp_path(std::string_view suffix, uint32_t attempt) {
    return platform::join_paths(
        temporary_directory(),
        fmt::format("tevo-core-{}-{}-{}{}", getpid(), nanoseconds_since_epoch(), attempt, suffix));
}

Result<Value> make_temporary(NativeRuntime& runtime, TemporaryKind kind) {
    bool dir = kind == TemporaryKind::dir;
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = temp_path(dir ? ".d" : ".tmp", attempt);
        int error = create(kind, path);
        if (error == 0)
            return path_object_with_cleanup(runtime, std::move(path), dir ? "dir" : "file");
        // Only a taken name is worth another try; an error such as a missing directory would
        // repeat for each name, so it is reported at once.
        if (error != EEXIST)
            return io_path_error(path, error);
    }
    return TevoCoreError::runtime(dir ? "IOError: could not create temporary directory"
                                      : "IOError: could not create temporary file");
}

void remove_marked_temporary(NativeRuntime& runtime, const Value& object) {
    auto& record = *object.as<ObjectValue>();
    // The cast gives null for an object with no resource or with one of another type, and such an
    // object is left alone.
    auto* hold = dynamic_cast<TemporaryHold*>(record.native_resource.get());
    if (record.native_mark == 0 || !hold || runtime.is_denied(Capability::fs))
        return;
    // Clearing the mark makes a second call return at the check above, and disarming keeps the
    // queued work from later deleting something new at the same path.
    auto kind = static_cast<TemporaryKind>(std::exchange(record.native_mark, 0));
    hold->disarm();
    // The temporary made for the object, whatever its path says now.
    remove_temporary(kind, hold->path());
}

} // namespace tevo::stdlib::io
