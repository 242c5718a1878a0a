/*
 * Hands out descriptor 0 by line or by byte from one shared buffer. Both readers hold the mutex,
 * call fill() only once m_start has reached the buffer's end, and then move m_start past what they
 * took.
 */
#include "runtime/platform/standard_input.h"

#include <cerrno>
#include <unistd.h>

namespace tevo::platform {

namespace {

constexpr size_t kReadSize = 64 * 1024;

} // namespace

StandardInput& StandardInput::process() {
    // Never deleted, so a thread still reading while static destructors run keeps a valid object.
    static StandardInput* const instance = new StandardInput();
    return *instance;
}

Result<bool> StandardInput::fill() {
    m_buffer.resize(kReadSize);
    m_start = 0;
    for (;;) {
        ssize_t count = ::read(STDIN_FILENO, m_buffer.data(), m_buffer.size());
        if (count >= 0) {
            m_buffer.resize(static_cast<size_t>(count));
            return count > 0;
        }
        if (errno != EINTR) {
            int error = errno;
            // Leaves size and m_start both 0, so the next call reads again instead of handing out
            // the zero bytes from the resize.
            m_buffer.clear();
            return TevoCoreError::io(error);
        }
    }
}

Result<std::string> StandardInput::read_line() {
    std::lock_guard lock(m_mutex);
    std::string line;
    for (;;) {
        if (m_start == m_buffer.size() && !TRY(fill()))
            return line;
        size_t end = m_buffer.find('\n', m_start);
        // With "ab\ncd" buffered, this call takes offsets 0 to 3 and leaves "cd" for the next
        // reader.
        size_t take_end = end == std::string::npos ? m_buffer.size() : end + 1;
        line.append(m_buffer, m_start, take_end - m_start);
        m_start = take_end;
        if (end != std::string::npos)
            return line;
    }
}

Result<std::optional<char>> StandardInput::read_byte() {
    std::lock_guard lock(m_mutex);
    if (m_start == m_buffer.size() && !TRY(fill()))
        return std::optional<char>();
    return std::optional<char>(m_buffer[m_start++]);
}

} // namespace tevo::platform
