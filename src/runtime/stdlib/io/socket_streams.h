#pragma once

// Blocking reads and writes on a connected stream socket through its line
// buffer. Nothing here touches a Value or the runtime.
//
// The buffer holds bytes taken from the socket and not yet handed out.
// Line reads take whole blocks into it; `read_some_text` hands out what it
// holds before receiving again, so every read sees the bytes in the order
// they came. No read cuts a UTF-8 character in two: the start of a
// character whose end has not arrived stays in the buffer.

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string_view>

namespace tevo::stdlib::io {

// How a read ended: bytes, the end of the stream (the peer closed its
// side and nothing is left), or an operating-system error (its number
// given apart).
enum class Received : unsigned char { bytes, end, failed };

class StreamBuffer {
public:
    // The bytes a read hands out stay valid until the buffer next receives.

    // A line with its line feed, or at the end of the stream whatever is
    // left (a last line without one, an incomplete character included).
    Received read_line(int fd, std::string_view& line, int& error);

    // At most `count` bytes (at least 1): what the buffer holds, else one
    // receive. When the first character does not fit in `count`, that
    // whole character, receiving until it is complete.
    Received read_some_text(int fd, size_t count, std::string_view& bytes, int& error);

    bool empty() const { return m_start == m_end; }

private:
    std::string_view held() const { return {m_data.get() + m_start, m_end - m_start}; }
    std::string_view take(size_t count);
    // One receive of up to `count` more bytes (fewer when the buffer would
    // pass its limit).
    Received receive(int fd, size_t count, int& error);

    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
    size_t m_start = 0;
    size_t m_end = 0;
    // Bytes from m_start that a line search has seen hold no line feed.
    size_t m_scanned = 0;
};

// The number of bytes at the end of `bytes` that begin a UTF-8 character
// and could still be completed by what follows (0 to 3).
size_t incomplete_utf8_tail(std::string_view bytes);

// Sends every byte, resuming after partial and interrupted sends, never
// raising SIGPIPE: 0, or the operating-system error number.
int send_all(int fd, std::string_view bytes);

// Retries interrupted calls of a socket operation: its result or -1 with
// errno set.
template <typename Call>
auto retry_interrupted(Call call) {
    while (true) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

} // namespace tevo::stdlib::io
