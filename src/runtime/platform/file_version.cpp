/*
 * Decides whether bytes read from a file earlier can still stand for it. stable_file_version turns
 * the status of an open descriptor into a snapshot, or into nothing where that status proves too
 * little, and same_bytes compares two such snapshots.
 */
#include "runtime/platform/file_version.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace tevo::platform {

namespace {

// Local disk and memory file systems, whose kernel code stamps every
// change of a file's bytes on its change time.
bool keeps_change_times(int fd) {
    struct statfs system {};
    if (fstatfs(fd, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
    }
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::optional<FileVersion> stable_file_version(int fd, const FileVersion* earlier) {
    FileVersion version;
    // Taken before fstat, so that a change slipping in between looks newer against this clock,
    // never older, and same_bytes errs towards false.
    clock_gettime(CLOCK_REALTIME, &version.seen_at);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (!(earlier && earlier->device == status.st_dev) && !keeps_change_times(fd))
        return std::nullopt;
    version.device = status.st_dev;
    version.inode = status.st_ino;
    version.size = status.st_size;
    version.modified = status.st_mtim;
    version.changed = status.st_ctim;
    return version;
}

bool same_bytes(const FileVersion& then, const FileVersion& now) {
    // With a window of 3, a change stamped in second 100 needs a look in second 104 or later: at
    // 103 the test 103 < 103 fails.
    return then.changed.tv_sec + kSameStampWindow < then.seen_at.tv_sec &&
           then.device == now.device && then.inode == now.inode && then.size == now.size &&
           same_time(then.modified, now.modified) && same_time(then.changed, now.changed);
}

} // namespace tevo::platform
