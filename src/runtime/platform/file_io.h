#pragma once

// Blocking file work on resolved paths. Nothing here touches a Value or
// the runtime, so the asynchronous forms run the same code on the
// executor's pool. Each call returns 0 or an operating-system error
// number; every descriptor is close-on-exec and closed before returning.

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::platform {

// Reads blocks of this size where the size is ours to choose.
inline constexpr size_t kIoBlockSize = 1 << 16;

// An open descriptor, closed when the holder goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// The whole file, or kFileTooLarge when it holds more than `limit` bytes:
// a regular file's size is checked before anything is read, anything else
// (a pipe, a file still growing) is read no further than the limit.
inline constexpr int kFileTooLarge = -1;
int read_whole_file(const std::string& path, std::string& bytes, size_t limit = SIZE_MAX);

// Replaces the file's content by `bytes` (replace_file), or with `append`
// creates it (0666 less the umask) or adds them at its end.
int write_whole_file(const std::string& path, std::string_view bytes, bool append);

// Writes every byte, retrying interrupted and short writes.
int write_all(int fd, std::string_view bytes);

// Opens the file for appending, creating it when missing, and closes it.
int touch_file(const std::string& path);

// Reads up to `size` bytes, retrying interrupted reads; the count or -1
// with errno set.
long read_some(int fd, char* buffer, size_t size);

// Reads a descriptor line by line through one buffer that grows only for
// a line longer than itself. A reader after one line reads only
// `first_read` bytes at first.
class LineReader {
public:
    explicit LineReader(int fd, size_t first_read = kIoBlockSize) : m_fd(fd), m_block(first_read) {}

    // Reads from byte `offset` on, without moving the descriptor.
    void start_at(uint64_t offset) { m_offset = static_cast<long>(offset); }

    // The next line with its line feed (a last line without one as it is),
    // valid until the next call: 1 when there is one, 0 at the end, else
    // an error number.
    int next(std::string_view& line);

private:
    int m_fd;
    size_t m_block;
    long m_offset = -1; // where the next read starts, or -1 for the descriptor's own position
    std::string m_buffer;
    size_t m_start = 0;
    size_t m_end = 0;
};

// Calls `each(line)` for every line of `bytes`: each piece ends after a
// line feed and keeps it; a last piece without one stays whole.
template <typename Each>
void for_each_line(std::string_view bytes, Each each) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        each(bytes.substr(start, end - start));
        start = end;
    }
}

} // namespace tevo::platform
