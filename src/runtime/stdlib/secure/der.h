#pragma once

// The small DER reader of certificates and keys, and the few writers the
// key encodings need. Tags are whole bytes; lengths are definite, in the
// short form or in one to four further bytes (the minimal form is not
// enforced).

#include "common/result.h"
#include "runtime/stdlib/secure/secrets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::secure {

struct DerElement {
    uint8_t tag;
    std::string_view content;
};

inline constexpr uint8_t kDerInteger = 0x02;
inline constexpr uint8_t kDerBitString = 0x03;
inline constexpr uint8_t kDerOctetString = 0x04;
inline constexpr uint8_t kDerNull = 0x05;
inline constexpr uint8_t kDerOid = 0x06;
inline constexpr uint8_t kDerSequence = 0x30;
inline constexpr uint8_t kDerSet = 0x31;

// A cursor over DER bytes. Every failure is the thrown error "{label}
// expects DER X.509 certificate data"; readers of other data turn it into
// their own.
class DerReader {
public:
    DerReader(std::string_view bytes, std::string_view label) : m_bytes(bytes), m_label(label) {}

    Result<DerElement> read_element(std::optional<uint8_t> expected_tag = std::nullopt);
    Result<DerElement> read_body() { return read_element(kDerSequence); }
    // The tag of the next element, when there is one.
    std::optional<uint8_t> peek_tag() const;
    bool at_end() const { return m_position == m_bytes.size(); }
    void rewind() { m_position = 0; }

private:
    std::string_view m_bytes;
    std::string_view m_label;
    size_t m_position = 0;
};

// The dotted text of an OBJECT IDENTIFIER's content ("1.2.840.10045.2.1"),
// every arc in full however large: one beyond 64 bits names no known OID.
std::string der_oid(std::string_view content);

TevoCoreError der_failure(std::string_view label);

// One element: the tag, its definite length and the content.
std::string der_element(uint8_t tag, std::string_view content);
// The same for secret content, kept in wiped buffers throughout.
SecretBuffer secret_der_element(uint8_t tag, std::string_view content);
// The content of an OBJECT IDENTIFIER from its dotted text.
std::string der_oid_content(std::string_view dotted);

} // namespace tevo::stdlib::secure
