/*
 * Turns one lookup into typed records or a failure text. query_records lets search_name choose the
 * names and get a reply, parses that reply with the resolver library's ns_ functions, and passes
 * each answer record of the asked type to read_record. Names inside records go through
 * expand_name, which needs the whole message because a name may point back into it. One malformed
 * record fails the whole lookup, so a caller gets no partial list.
 */
#include "runtime/stdlib/net_dns/resolver.h"

#include "runtime/platform/ip_text.h"
#include "runtime/stdlib/net_dns/dns_message.h"
#include "runtime/stdlib/net_dns/idna.h"
#include "runtime/stdlib/net_dns/name_search.h"

#include <arpa/nameser.h>
#include <cstring>
#include <fmt/format.h>
#include <netdb.h>
#include <resolv.h>

namespace tevo::stdlib::net_dns {

namespace {

QueryOutcome failed(std::string text) {
    return QueryOutcome{{}, std::move(text)};
}

// Called only for a search that was not answered, so the default case stands for try_again. The
// name shown is the one the caller asked, not the one a search domain made of it.
std::string failure_text(NameEnd end, std::string_view name, RecordType type) {
    switch (end) {
    case NameEnd::no_such_name:
    case NameEnd::no_data:
        return fmt::format("no record found for {} {}", name, record_type_name(type));
    case NameEnd::no_recovery: return hstrerror(NO_RECOVERY);
    default: return hstrerror(TRY_AGAIN);
    }
}

// A domain name in the message at `at`, in presentation form, fully
// qualified and with its A-labels decoded.
std::optional<std::string> expand_name(const ns_msg& message, const unsigned char* at) {
    // dn_expand follows compression pointers, so it is given the bounds of the message and not
    // those of the record. The root name, which expands to nothing, comes out as ".".
    char buffer[NS_MAXDNAME];
    if (dn_expand(ns_msg_base(message), ns_msg_end(message), at, buffer, sizeof buffer) < 0)
        return std::nullopt;
    std::string name = display_name(buffer);
    if (name.empty() || name.back() != '.')
        name += '.';
    return name;
}

// The data of one answer record; nothing when it is malformed.
std::optional<DnsRecord> read_record(const ns_msg& message, const ns_rr& rr, RecordType type) {
    const unsigned char* data = ns_rr_rdata(rr);
    size_t length = ns_rr_rdlen(rr);
    DnsRecord record;
    switch (type) {
    case RecordType::A: {
        platform::Ipv4Bytes bytes;
        // The length comes from the reply, so it must match the array exactly before the copy: 4
        // bytes here, 16 for AAAA.
        if (length != bytes.size())
            return std::nullopt;
        std::memcpy(bytes.data(), data, bytes.size());
        record.text = platform::ipv4_text(bytes);
        return record;
    }
    case RecordType::AAAA: {
        platform::Ipv6Bytes bytes;
        if (length != bytes.size())
            return std::nullopt;
        std::memcpy(bytes.data(), data, bytes.size());
        record.text = platform::ipv6_text(bytes);
        return record;
    }
    case RecordType::NS:
    case RecordType::CNAME:
    case RecordType::PTR:
    case RecordType::MX:
    case RecordType::SRV: {
        // MX: the preference, then the name; SRV: priority, weight and
        // port, then the name.
        size_t fixed = type == RecordType::MX ? 2 : type == RecordType::SRV ? 6 : 0;
        // At least one byte must follow the fixed part: an MX record of 2 bytes has no name and is
        // malformed. Once a name is found, length > fixed also holds for the read_u16 calls below,
        // so they must stay after this test.
        std::optional<std::string> name =
            length > fixed ? expand_name(message, data + fixed) : std::nullopt;
        if (!name)
            return std::nullopt;
        if (fixed >= 2)
            record.priority = read_u16(data);
        if (fixed == 6) {
            record.weight = read_u16(data + 2);
            record.port = read_u16(data + 4);
        }
        record.text = std::move(*name);
        return record;
    }
    case RecordType::TXT: {
        // The data is a run of strings, each led by a length byte. With 6 bytes holding 2 "hi" 2
        // "yo", `at` goes 0, 3, 6 and two strings result. A length byte that reaches past the end
        // makes the record malformed.
        for (size_t at = 0; at < length;) {
            size_t size = data[at];
            if (at + 1 + size > length)
                return std::nullopt;
            record.strings.emplace_back(reinterpret_cast<const char*>(data + at + 1), size);
            at += 1 + size;
        }
        return record;
    }
    }
    return std::nullopt;
}

} // namespace

QueryOutcome query_records(const ResolverConfig& config, std::string_view name, RecordType type) {
    NameQuery found = search_name(config, name, type);
    if (found.end != NameEnd::answered) {
        QueryOutcome outcome = failed(failure_text(found.end, name, type));
        outcome.no_data = found.end == NameEnd::no_such_name || found.end == NameEnd::no_data;
        return outcome;
    }

    // The parsed message points into found.reply instead of copying it, so `found` must stay alive
    // and unchanged until the loop is done.
    ns_msg message;
    if (ns_initparse(found.reply.data(), static_cast<int>(found.reply.size()), &message) < 0)
        return failed("malformed answer");
    QueryOutcome outcome;
    int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) < 0)
            return failed("malformed answer");
        // Compares the enum's number with the type on the wire, so RecordType values must equal
        // the DNS type numbers. An answer with only other types ends as a success without records,
        // and no_data stays false.
        if (ns_rr_type(rr) != static_cast<int>(type) || ns_rr_class(rr) != ns_c_in)
            continue;
        std::optional<DnsRecord> record = read_record(message, rr, type);
        if (!record)
            return failed(fmt::format("malformed {} record in answer", record_type_name(type)));
        outcome.records.push_back(std::move(*record));
    }
    return outcome;
}

} // namespace tevo::stdlib::net_dns
