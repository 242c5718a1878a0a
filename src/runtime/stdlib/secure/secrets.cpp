/*
 * Keeps secret bytes in strings that are overwritten before their memory is released or reused.
 * SecretBuffer serves native code, and secret_value copies bytes into a record that runtime values
 * share. wipe covers only the current size, so whatever shortens or replaces the string must clear
 * the old bytes first.
 */
#include "runtime/stdlib/secure/secrets.h"

#include "runtime/value/records.h"

#include <string.h>

namespace tevo::stdlib::secure {

namespace {

struct SecretStringRecord final : StringRecord {
    explicit SecretStringRecord(std::string bytes) : StringRecord(std::move(bytes)) {}

protected:
    // The zeros must be written before clear and shrink_to_fit, which give up the size and the
    // memory. explicit_bzero is used because a plain memset before a release may be optimised
    // away.
    void drop_payload() override {
        explicit_bzero(text.data(), text.size());
        text.clear();
        text.shrink_to_fit();
    }
};

} // namespace

// The named parameter is an lvalue, so this copies rather than moves, and the source can then be
// wiped in place. The source keeps its length but holds zeros.
SecretBuffer::SecretBuffer(std::string&& bytes) : m_bytes(bytes) {
    explicit_bzero(bytes.data(), bytes.size());
}

// Moving a short string copies it out of the source's inline buffer and
// leaves the bytes there: copy, then wipe the source.
SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept : m_bytes(other.m_bytes) {
    other.wipe();
}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        wipe();
        m_bytes = other.m_bytes;
        other.wipe();
    }
    return *this;
}

void SecretBuffer::append(std::string_view bytes) {
    // Growth is done by hand, since the string's own reallocation would free the old block with
    // the secret still in it. The new bytes must not point into this buffer, which is wiped before
    // they are appended.
    if (m_bytes.size() + bytes.size() > m_bytes.capacity()) {
        std::string grown;
        grown.reserve(2 * (m_bytes.size() + bytes.size()));
        grown = m_bytes;
        wipe();
        m_bytes.swap(grown);
    }
    m_bytes.append(bytes);
}

void SecretBuffer::truncate(size_t size) {
    if (size < m_bytes.size()) {
        // Has to happen before the resize, because a later wipe no longer reaches bytes beyond the
        // new size.
        explicit_bzero(m_bytes.data() + size, m_bytes.size() - size);
        m_bytes.resize(size);
    }
}

void SecretBuffer::wipe() {
    explicit_bzero(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

Value secret_value(std::string_view bytes, Kind kind) {
    return Value::adopt(kind, new SecretStringRecord(std::string(bytes)));
}

} // namespace tevo::stdlib::secure
