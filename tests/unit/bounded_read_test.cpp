// Whole-file reads under a limit: a regular file is refused by its size
// before it is read, anything else as soon as it has given more than the
// limit (so an endless source ends the read).

#include "runtime/platform/file_io.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tevo {
namespace {

std::string ten_byte_file() {
    std::string path = testing::TempDir() + "bounded_read_XXXXXX";
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(platform::write_all(fd, "0123456789"), 0);
    close(fd);
    return path;
}

TEST(BoundedRead, ARegularFileIsReadUpToItsLimitAndRefusedPastIt) {
    std::string path = ten_byte_file();
    struct Case {
        size_t limit;
        int result;
        const char* bytes;
    };
    const Case cases[] = {
        {10, 0, "0123456789"},
        {SIZE_MAX, 0, "0123456789"},
        {9, platform::kFileTooLarge, ""},
        {0, platform::kFileTooLarge, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(platform::read_whole_file(path, bytes, c.limit), c.result) << c.limit;
        EXPECT_EQ(bytes, c.bytes) << c.limit;
    }
    unlink(path.c_str());
}

TEST(BoundedRead, AnEndlessSourceStopsPastTheLimit) {
    std::string bytes;
    EXPECT_EQ(platform::read_whole_file("/dev/zero", bytes, 1 << 20), platform::kFileTooLarge);
    EXPECT_LE(bytes.size(), size_t{4} << 20);
}

TEST(BoundedRead, AMissingFileGivesItsErrorNumber) {
    std::string bytes;
    EXPECT_EQ(platform::read_whole_file("/nonexistent/bounded", bytes, 10), ENOENT);
}

} // namespace
} // namespace tevo
