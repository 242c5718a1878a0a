#include "runtime/platform/file_replacement.h"

#include "runtime/platform/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace tevo::platform {

namespace {

constexpr int kNameAttempts = 100;
// How much of the file's name the temporary's name repeats, so that a
// temporary left by a crash shows whose it was.
constexpr size_t kNameShown = 64;

// The file a write through `path` reaches: a symbolic link's target, or
// none when the link leads nowhere (then the write goes through it).
std::optional<std::string> final_target(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string target(resolved);
    free(resolved);
    return target;
}

uint64_t clock_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace

FileReplacement::~FileReplacement() {
    if (m_fd >= 0)
        close(m_fd);
    discard_temporary();
}

void FileReplacement::discard_temporary() {
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_temporary.clear();
}

int FileReplacement::open(const std::string& path, std::optional<mode_t> exact_mode) {
    std::optional<std::string> target = final_target(path);
    if (!target)
        return open_in_place(path, exact_mode, -1);
    struct stat status {};
    bool exists = stat(target->c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        return open_in_place(*target, exact_mode, -1);
    FileDescriptor current;
    if (exists) {
        // Opening the file shows that it may be written, as writing it in
        // place would; a rename alone would replace a read-only file.
        current = FileDescriptor(::open(target->c_str(), O_WRONLY | O_CLOEXEC));
        if (!current.is_open())
            return errno;
        if (fstat(current.get(), &status) != 0 || status.st_nlink > 1)
            return open_in_place(*target, exact_mode, current.release());
    }
    if (int error = open_temporary(*target)) {
        // Only a folder that refuses this user a new file leaves the file
        // to be written in place. Where the file system cannot take one
        // (no space, no inode, read-only) the old content is kept.
        if (error != EACCES && error != EPERM)
            return error;
        return open_in_place(*target, exact_mode, current.release());
    }
    if (exists || exact_mode) {
        bool owner_kept = !exists || (status.st_uid == geteuid() && status.st_gid == getegid()) ||
                          fchown(m_fd, status.st_uid, status.st_gid) == 0;
        mode_t mode = exact_mode ? *exact_mode : status.st_mode & 07777;
        if (!owner_kept || fchmod(m_fd, mode) != 0) {
            close(std::exchange(m_fd, -1));
            discard_temporary();
            return open_in_place(*target, exact_mode, current.release());
        }
    }
    return 0;
}

int FileReplacement::open_in_place(const std::string& target, std::optional<mode_t> exact_mode,
                                   int fd) {
    m_target = target;
    m_fd = fd >= 0
               ? fd
               : ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, exact_mode.value_or(0666));
    if (m_fd < 0)
        return errno;
    // Only a regular file is emptied and given the mode: a device such as
    // /dev/null is written to as it is.
    struct stat status {};
    if (fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode) &&
        (ftruncate(m_fd, 0) != 0 || (exact_mode && fchmod(m_fd, *exact_mode) != 0)))
        return errno;
    return 0;
}

int FileReplacement::open_temporary(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string_view folder = slash == std::string::npos
                                  ? std::string_view()
                                  : std::string_view(target).substr(0, slash + 1);
    std::string_view name = std::string_view(target).substr(folder.size());
    if (name.empty())
        return EISDIR;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary =
            fmt::format("{}.{}.tevo-{}-{}-{}.tmp", folder, name.substr(0, kNameShown), getpid(),
                        clock_nanoseconds(), attempt);
        m_fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_target = target;
            m_temporary = std::move(temporary);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int FileReplacement::write(std::string_view bytes) {
    return write_all(m_fd, bytes);
}

int FileReplacement::commit() {
    if (close(std::exchange(m_fd, -1)) != 0 && errno != EINTR)
        return errno;
    if (m_temporary.empty())
        return 0;
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return errno;
    m_temporary.clear();
    return 0;
}

int replace_file(const std::string& path, std::string_view bytes) {
    FileReplacement replacement;
    if (int error = replacement.open(path))
        return error;
    if (int error = replacement.write(bytes))
        return error;
    return replacement.commit();
}

} // namespace tevo::platform
