#include "runtime/stdlib/io/socket_streams.h"

#include "common/text_limits.h"
#include "common/utf8.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/socket.h>

namespace tevo::stdlib::io {

namespace {

// What a line read asks of the socket at a time.
constexpr size_t kLineBlock = size_t{1} << 14;

} // namespace

size_t incomplete_utf8_tail(std::string_view bytes) {
    // The last character starts at most three bytes back; when none does
    // there, the bytes end with a complete character or with no character.
    size_t size = bytes.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        if (!utf8::starts_scalar(bytes[size - back]))
            continue;
        std::optional<utf8::Fault> fault = utf8::find_fault(bytes.substr(size - back));
        return fault && fault->incomplete && fault->index == 0 ? back : 0;
    }
    return 0;
}

std::string_view StreamBuffer::take(size_t count) {
    std::string_view bytes(m_data.get() + m_start, count);
    m_start += count;
    m_scanned = m_scanned > count ? m_scanned - count : 0;
    if (m_start == m_end)
        m_start = m_end = 0;
    return bytes;
}

Received StreamBuffer::receive(int fd, size_t count, int& error) {
    if (m_capacity - m_end < count && m_start > 0) {
        std::memmove(m_data.get(), m_data.get() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    // The buffer sees no runtime: it grows up to the default largest text,
    // whatever a runtime's policy sets.
    if (m_capacity - m_end < count && m_capacity < kDefaultLargestText) {
        size_t grown = std::min(std::max(m_end + count, m_capacity * 2), kDefaultLargestText);
        auto data = std::make_unique_for_overwrite<char[]>(grown);
        if (m_end > 0)
            std::memcpy(data.get(), m_data.get(), m_end);
        m_data = std::move(data);
        m_capacity = grown;
    }
    count = std::min(count, m_capacity - m_end);
    if (count == 0) {
        error = EMSGSIZE;
        return Received::failed;
    }
    ssize_t got = retry_interrupted([&] { return ::recv(fd, m_data.get() + m_end, count, 0); });
    if (got < 0) {
        error = errno;
        return Received::failed;
    }
    if (got == 0)
        return Received::end;
    m_end += static_cast<size_t>(got);
    return Received::bytes;
}

Received StreamBuffer::read_line(int fd, std::string_view& line, int& error) {
    while (true) {
        std::string_view bytes = held();
        size_t feed = bytes.find('\n', m_scanned);
        if (feed != std::string_view::npos) {
            line = take(feed + 1);
            return Received::bytes;
        }
        m_scanned = bytes.size();
        Received got = receive(fd, kLineBlock, error);
        if (got == Received::failed)
            return got;
        if (got == Received::end) {
            if (empty())
                return got;
            line = take(m_end - m_start);
            return Received::bytes;
        }
    }
}

Received StreamBuffer::read_some_text(int fd, size_t count, std::string_view& bytes, int& error) {
    if (empty()) {
        Received got = receive(fd, count, error);
        if (got != Received::bytes)
            return got;
    }
    while (true) {
        std::string_view here = held();
        size_t fits = std::min(here.size(), count);
        size_t cut = incomplete_utf8_tail(here.substr(0, fits));
        if (fits > cut) {
            bytes = take(fits - cut);
            return Received::bytes;
        }
        // Not even the first character fits: it is handed out whole once
        // its bytes (or the proof that they are no character) are here.
        if (incomplete_utf8_tail(here) < here.size()) {
            size_t end = 0;
            char32_t ignored;
            utf8::decode_next(here, end, ignored);
            bytes = take(end);
            return Received::bytes;
        }
        Received got = receive(fd, std::max<size_t>(count, 4), error);
        if (got == Received::failed)
            return got;
        if (got == Received::end) {
            bytes = take(m_end - m_start);
            return Received::bytes;
        }
    }
}

int send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent =
            retry_interrupted([&] { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (sent < 0)
            return errno;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return 0;
}

} // namespace tevo::stdlib::io
