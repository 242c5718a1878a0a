#pragma once

// The output of a decompressor whose size is not known in advance: a
// buffer that grows by doubling up to a cap, so that a decompressor stops
// at the cap instead of running memory out.

#include <algorithm>
#include <string>

namespace tevo::stdlib::archive {

class GrowingOutput {
public:
    // `cap`: the most bytes wanted; `hint`: a first guess at the size.
    GrowingOutput(size_t cap, size_t hint) : m_cap(cap) { m_bytes.resize(std::min(cap, std::max(hint, kFirstSize))); }

    // Room to write at `next`, made by growing when the buffer is full;
    // false once the cap is reached.
    bool make_room(char*& next, size_t& room) {
        size_t filled = static_cast<size_t>(next - m_bytes.data());
        if (filled < m_bytes.size()) {
            room = m_bytes.size() - filled;
            return true;
        }
        if (m_bytes.size() >= m_cap)
            return false;
        m_bytes.resize(std::min(m_cap, m_bytes.size() * 2));
        next = m_bytes.data() + filled;
        room = m_bytes.size() - filled;
        return true;
    }

    char* begin() { return m_bytes.data(); }

    // The bytes written before `end`.
    std::string take(const char* end) {
        m_bytes.resize(static_cast<size_t>(end - m_bytes.data()));
        return std::move(m_bytes);
    }

private:
    static constexpr size_t kFirstSize = size_t{1} << 16;
    size_t m_cap;
    std::string m_bytes;
};

} // namespace tevo::stdlib::archive
