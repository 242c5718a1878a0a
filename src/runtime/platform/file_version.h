#pragma once

// What an open file looked like at one moment, as far as its status
// tells, so that a later look can say without reading it that its bytes
// are still the ones read then.
//
// Equal identity, size and times are not enough on their own: a file
// system stamps times with a coarse clock (one tick, or whole seconds on
// some), so a rewrite soon after a read can leave every number as it was,
// and a file removed and made anew can get the same inode back. The change
// time, which no writer can set back, answers only for changes made later
// than `kSameStampWindow` after it; a file that had changed within that
// window before the look is never taken as unchanged.

#include <cstdint>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace tevo::platform {

// Longer than any local file system's time step (two seconds at most)
// together with the lag of the clock that stamps them.
inline constexpr std::time_t kSameStampWindow = 3;

struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    // When the status was taken, read before it.
    timespec seen_at{};
};

// The version of the regular file open at `fd`, or nothing where the
// status cannot vouch for the bytes: anything but a regular file, and
// files on file systems not known to keep change times (made-up files
// such as those under /proc and /sys change with no trace in their
// status; network and user-space file systems stamp with clocks of
// their own). A version taken earlier of a file on the same device
// (`earlier`) answers for the file system without asking it again.
std::optional<FileVersion> stable_file_version(int fd, const FileVersion* earlier = nullptr);

// True when `now` is the file `then` described, with the bytes it had.
bool same_bytes(const FileVersion& then, const FileVersion& now);

} // namespace tevo::platform
