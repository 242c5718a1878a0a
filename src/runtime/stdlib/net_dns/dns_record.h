#pragma once

// The record types a lookup can ask for and the data of one answer record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_dns {

// Numbered as on the wire.
enum class RecordType : uint16_t {
    A = 1,
    NS = 2,
    CNAME = 5,
    PTR = 12,
    MX = 15,
    TXT = 16,
    AAAA = 28,
    SRV = 33,
};

// The type of an upper-case mnemonic ("A", "MX", ...), if it is one of the
// eight.
std::optional<RecordType> record_type_named(std::string_view mnemonic);
std::string_view record_type_name(RecordType type);

struct DnsRecord {
    // A and AAAA: the address text. CNAME, NS, PTR, MX and SRV: the name in
    // presentation form, fully qualified (ending in ".").
    std::string text;
    // MX: preference in `priority`. SRV: all three.
    uint16_t priority = 0;
    uint16_t weight = 0;
    uint16_t port = 0;
    // TXT: the character-strings, raw bytes.
    std::vector<std::string> strings;
};

} // namespace tevo::stdlib::net_dns
