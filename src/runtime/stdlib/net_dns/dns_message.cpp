/*
 * Builds DNS query messages and decides whether received bytes answer one of them. Both sides work
 * on the raw wire layout: a 12-byte header of big-endian 16-bit fields, then the question. A
 * received message has to pass the size check in is_reply_to before header_of may read it, since
 * header_of indexes the header without checking.
 */
#include "runtime/stdlib/net_dns/dns_message.h"

#include "common/ascii.h"

#include <arpa/nameser.h>
#include <cerrno>
#include <resolv.h>
#include <sys/random.h>

namespace tevo::stdlib::net_dns {

namespace {

constexpr uint16_t kRecursionDesired = 0x0100;

uint16_t random_id() {
    uint16_t id = 0;
    // A call interrupted by a signal has filled nothing, so it is repeated.
    while (getrandom(&id, sizeof id, 0) < 0 && errno == EINTR) {
    }
    return id;
}

void put_u16(DnsMessage& message, uint16_t value) {
    message.push_back(static_cast<unsigned char>(value >> 8));
    message.push_back(static_cast<unsigned char>(value & 0xFF));
}

struct Question {
    std::string name; // in presentation form
    uint16_t type = 0;
    uint16_t klass = 0;
};

// The first question of a message, when it has one that can be read.
std::optional<Question> first_question(MessageBytes message) {
    // The message must hold at least the header, because the name is read from just past it.
    const unsigned char* end = message.data() + message.size();
    const unsigned char* at = message.data() + kMessageHeaderSize;
    char name[NS_MAXDNAME];
    int length = dn_expand(message.data(), end, at, name, sizeof name);
    // dn_expand returns the bytes the name takes up in the message, not the length of the expanded
    // text. Four more bytes must follow it, two for the type and two for the class.
    if (length < 0 || end - (at + length) < 4)
        return std::nullopt;
    at += length;
    return Question{name, read_u16(at), read_u16(at + 2)};
}

} // namespace

MessageHeader header_of(MessageBytes message) {
    return MessageHeader{
        .authoritative = (message[2] & 0x04) != 0,
        .truncated = (message[2] & 0x02) != 0,
        .recursion_available = (message[3] & 0x80) != 0,
        .rcode = message[3] & 0x0F,
        .answers = read_u16(&message[6]),
        .additionals = read_u16(&message[10]),
    };
}

uint16_t read_u16(const unsigned char* at) {
    // The bytes 0x01 0x02 give 258.
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

std::optional<DnsMessage> query_message(const std::string& name, RecordType type) {
    unsigned char packed[NS_MAXCDNAME];
    // The null tables turn name compression off. The name "ab.c" packs into 6 bytes (a length
    // before each label and a closing zero), so its query is 12 + 6 + 4 = 22 bytes long.
    int length = dn_comp(name.c_str(), packed, sizeof packed, nullptr, nullptr);
    if (length < 0)
        return std::nullopt;
    DnsMessage message;
    // Header order: id, flags, then the counts of questions, answers, authority records and
    // additional records.
    for (uint16_t field :
         {random_id(), kRecursionDesired, uint16_t(1), uint16_t(0), uint16_t(0), uint16_t(0)})
        put_u16(message, field);
    message.insert(message.end(), packed, packed + length);
    put_u16(message, static_cast<uint16_t>(type));
    put_u16(message, ns_c_in);
    return message;
}

bool is_reply_to(MessageBytes query, MessageBytes message) {
    if (message.size() < kMessageHeaderSize)
        return false;
    bool is_response = (message[2] & 0x80) != 0;
    bool same_id = message[0] == query[0] && message[1] == query[1];
    // Only the first question is compared below, so the question counts must agree as well.
    bool same_count = message[4] == query[4] && message[5] == query[5];
    if (!is_response || !same_id || !same_count)
        return false;
    std::optional<Question> asked = first_question(query);
    std::optional<Question> echoed = first_question(message);
    return asked && echoed && asked->type == echoed->type && asked->klass == echoed->klass &&
           ascii::lowered(asked->name) == ascii::lowered(echoed->name);
}

} // namespace tevo::stdlib::net_dns
