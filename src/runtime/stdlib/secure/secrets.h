#pragma once

// Secret bytes: working copies of keys, seeds and derived material, and
// the BinaryStrings this module hands out for them. Both are overwritten
// with zeros when their memory goes back.

#include "runtime/value/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

// A fixed-size buffer wiped when destroyed.
class SecretBuffer {
public:
    explicit SecretBuffer(size_t size = 0) : m_bytes(size, '\0') {}
    explicit SecretBuffer(std::string_view bytes) : m_bytes(bytes) {}
    // Takes a copy and wipes the source.
    explicit SecretBuffer(std::string&& bytes);
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer() { wipe(); }

    unsigned char* data() { return reinterpret_cast<unsigned char*>(m_bytes.data()); }
    const unsigned char* data() const {
        return reinterpret_cast<const unsigned char*>(m_bytes.data());
    }
    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::string_view view() const { return m_bytes; }
    const char* c_str() const { return m_bytes.c_str(); }
    // Appends; a buffer that must grow is copied and the old one wiped.
    void append(std::string_view bytes);
    // Keeps the first `size` bytes; the rest is wiped first.
    void truncate(size_t size);
    // Wipes, then empties.
    void wipe();

private:
    std::string m_bytes;
};

// A BinaryString (or, for PEM texts of private keys, a String) whose bytes
// are wiped when the last value holding it is released. It is always kept
// out of line, even when short, since inline texts are copied with every
// value.
Value secret_value(std::string_view bytes, Kind kind = Kind::BinaryString);

} // namespace tevo::stdlib::secure
