/*
 * Reads, appends to and touches files by path, and splits a descriptor into lines, with blocking
 * system calls. The loops in read_some, read_some_at and write_all absorb EINTR, so their callers
 * see only data, the end or a real error. The path functions keep their descriptor in a
 * FileDescriptor, which closes it on early returns too, after errno has been copied into the
 * result. LineReader does not own its descriptor and carries unread bytes over from one call to
 * the next.
 */
#include "runtime/platform/file_io.h"

#include "runtime/platform/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the new one is taken; release() leaves the other
        // holder at -1, so only one of them closes it.
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        close(m_fd);
}

long read_some(int fd, char* buffer, size_t size) {
    while (true) {
        ssize_t count = read(fd, buffer, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

namespace {

long read_some_at(int fd, char* buffer, size_t size, long offset) {
    while (true) {
        ssize_t count = pread(fd, buffer, size, offset);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

} // namespace

int read_whole_file(const std::string& path, std::string& bytes, size_t limit) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return errno;
    struct stat status {};
    size_t expected = 0;
    // For anything but a regular file the expected size stays 0, and the buffer grows as data
    // comes.
    if (fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode))
        expected = static_cast<size_t>(status.st_size);
    if (expected > limit)
        return kFileTooLarge;
    // One read more than the size says finds the end (or a file that grew).
    bytes.resize(expected + 1);
    size_t filled = 0;
    while (true) {
        if (filled > limit)
            return kFileTooLarge;
        // A full buffer must grow first: a read of zero bytes returns 0 and would pass for the
        // end. A pipe starts with 1 byte, then gets 65536, then doubles.
        if (filled == bytes.size())
            bytes.resize(bytes.size() < kIoBlockSize ? kIoBlockSize : bytes.size() * 2);
        long count = read_some(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0)
            return errno;
        if (count == 0)
            break;
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return filled > limit ? kFileTooLarge : 0;
}

// Unread bytes lie from m_start to m_end; `scanned` skips those already searched. With `cd` left
// over and `e` plus a line feed read next, the search resumes at index 2.
int LineReader::next(std::string_view& line) {
    size_t scanned = m_start;
    while (true) {
        if (const void* feed = memchr(m_buffer.data() + scanned, '\n', m_end - scanned)) {
            size_t end = static_cast<size_t>(static_cast<const char*>(feed) - m_buffer.data()) + 1;
            line = std::string_view(m_buffer.data() + m_start, end - m_start);
            m_start = end;
            return 1;
        }
        scanned = m_end;
        // Room for the next block: the unread rest moves to the front, and
        // the buffer grows only when that rest fills it.
        if (m_start > 0) {
            memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
            m_end -= m_start;
            scanned -= m_start;
            m_start = 0;
        }
        if (m_buffer.size() - m_end < m_block)
            m_buffer.resize(std::max(m_buffer.size() * 2, m_end + m_block));
        long count =
            m_offset < 0
                ? read_some(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end)
                : read_some_at(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, m_offset);
        m_block = kIoBlockSize;
        if (count > 0 && m_offset >= 0)
            m_offset += count;
        // m_end has not moved, so a partial line stays buffered after an error.
        if (count < 0)
            return errno;
        if (count == 0) {
            if (m_start == m_end)
                return 0;
            line = std::string_view(m_buffer.data() + m_start, m_end - m_start);
            m_start = m_end;
            return 1;
        }
        m_end += static_cast<size_t>(count);
    }
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return 0;
}

int write_whole_file(const std::string& path, std::string_view bytes, bool append) {
    if (!append)
        return replace_file(path, bytes);
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!file.is_open())
        return errno;
    if (int error = write_all(file.get(), bytes))
        return error;
    // release() keeps the destructor from closing the number again. Errors from close count as
    // write failures, except EINTR, after which Linux has already freed the descriptor.
    if (close(file.release()) != 0 && errno != EINTR)
        return errno;
    return 0;
}

int touch_file(const std::string& path) {
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    return file.is_open() ? 0 : errno;
}

} // namespace tevo::platform
