#pragma once

// DNS messages on the wire: the query for one name, the header fields a
// reply is judged by, and the test that tells the reply to a query from
// anything else a server (or a stranger) sends.

#include "runtime/stdlib/net_dns/dns_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tevo::stdlib::net_dns {

using DnsMessage = std::vector<unsigned char>;
using MessageBytes = std::span<const unsigned char>;

inline constexpr size_t kMessageHeaderSize = 12;

struct MessageHeader {
    bool authoritative = false;
    bool truncated = false;
    bool recursion_available = false;
    int rcode = 0;
    uint16_t answers = 0;
    uint16_t additionals = 0;
};

// The header of a message of at least kMessageHeaderSize bytes.
MessageHeader header_of(MessageBytes message);

uint16_t read_u16(const unsigned char* at);

// A query as the resolver library makes one: a fresh random id, recursion
// desired, the one question. Nothing when the name cannot be put in a
// message (a label over 63 bytes, the whole over 255).
std::optional<DnsMessage> query_message(const std::string& name, RecordType type);

// A reply (QR set) with the query's id, asking the query's question.
bool is_reply_to(MessageBytes query, MessageBytes message);

} // namespace tevo::stdlib::net_dns
