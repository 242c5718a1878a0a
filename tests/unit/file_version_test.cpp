// When the status of a file may vouch that its bytes are still those read
// before: only for the same regular file with every number unchanged, and
// only once its last change lies further back than a time step of the
// file system when it was looked at.

#include "runtime/platform/file_io.h"
#include "runtime/platform/file_version.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tevo {
namespace {

using platform::FileVersion;

FileVersion seen(std::time_t changed, std::time_t looked) {
    FileVersion version;
    version.device = 1;
    version.inode = 2;
    version.size = 3;
    version.modified = {changed, 5};
    version.changed = {changed, 6};
    version.seen_at = {looked, 0};
    return version;
}

TEST(FileVersion, OnlyAnUnchangedFileChangedLongBeforeItWasSeenVouches) {
    const FileVersion then = seen(1000, 1000 + platform::kSameStampWindow + 1);
    FileVersion later = then;
    later.seen_at = {2000, 0};
    EXPECT_TRUE(platform::same_bytes(then, later));

    struct Case {
        const char* what;
        void (*change)(FileVersion&);
    };
    const Case changes[] = {
        {"another device", [](FileVersion& v) { v.device = 9; }},
        {"another inode", [](FileVersion& v) { v.inode = 9; }},
        {"another size", [](FileVersion& v) { v.size = 9; }},
        {"another modification time", [](FileVersion& v) { v.modified.tv_nsec = 9; }},
        {"another change time", [](FileVersion& v) { v.changed.tv_nsec = 9; }},
    };
    for (const Case& c : changes) {
        FileVersion now = later;
        c.change(now);
        EXPECT_FALSE(platform::same_bytes(then, now)) << c.what;
    }
}

TEST(FileVersion, AChangeWithinTheTimeStepOfTheLookNeverVouches) {
    // A rewrite that soon after the look can leave every number as it was.
    for (std::time_t gap = 0; gap <= platform::kSameStampWindow; ++gap) {
        const FileVersion then = seen(1000, 1000 + gap);
        EXPECT_FALSE(platform::same_bytes(then, then)) << gap;
    }
    // So does a change time ahead of the clock.
    const FileVersion ahead = seen(2000, 1000);
    EXPECT_FALSE(platform::same_bytes(ahead, ahead));
}

TEST(FileVersion, FilesWhoseStatusSaysNothingOfTheirBytesHaveNone) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    platform::FileDescriptor reading(ends[0]), writing(ends[1]);
    EXPECT_FALSE(platform::stable_file_version(reading.get())) << "a pipe";

    // Made up at each read, with a size of 0 and old times.
    platform::FileDescriptor made_up(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (made_up.is_open()) {
        EXPECT_FALSE(platform::stable_file_version(made_up.get())) << "/proc/self/status";
    }

    platform::FileDescriptor folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.is_open());
    EXPECT_FALSE(platform::stable_file_version(folder.get())) << "a directory";
}

} // namespace
} // namespace tevo
