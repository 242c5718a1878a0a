/*
 * Carries out the three operations and turns their results into script values. Lookup and reverse
 * share one route: the subject becomes a query name, answered_records sends it, and a failure that
 * means "no data" becomes an empty list while another becomes the module's error. Address
 * resolution goes through getaddrinfo instead, takes no ResolverConfig, and puts its error text
 * through the same phrase test.
 */
#include "runtime/stdlib/net_dns/dns_operations.h"

#include "common/ascii.h"
#include "common/os_error.h"
#include "common/utf8.h"
#include "runtime/platform/ip_text.h"
#include "runtime/stdlib/net_dns/hosts_file.h"
#include "runtime/stdlib/net_dns/idna.h"
#include "runtime/stdlib/net_dns/resolver.h"
#include "runtime/value/records.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>

namespace tevo::stdlib::net_dns {

namespace {

// Kept in lower case, because is_no_data_error lowers only the text it searches.
constexpr std::string_view kNoDataPhrases[] = {"no records found", "no record found", "nxdomain",
                                               "no such host", "nodata"};

using Entries = absl::flat_hash_map<std::string, Value>;

// Builds the Dict of one record: the common keys, keys that depend on the type, and "value", which
// repeats the record's main text so that a script can read it without knowing the type. An MX
// record, for example, has the same name under "exchange" and "value".
Value record_dict(const DnsRecord& record, std::string_view name, RecordType type) {
    Entries entries;
    entries.emplace("type", Value::string(record_type_name(type)));
    entries.emplace("name", Value::string(name));
    entries.emplace("ttl", Value());
    Value text = Value::string(record.text);
    switch (type) {
    case RecordType::A:
    case RecordType::AAAA: entries.emplace("address", text); break;
    case RecordType::NS:
    case RecordType::CNAME:
    case RecordType::PTR: entries.emplace("target", text); break;
    case RecordType::MX:
        entries.emplace("exchange", text);
        entries.emplace("preference", Value::number(record.priority));
        break;
    case RecordType::SRV:
        entries.emplace("target", text);
        entries.emplace("port", Value::number(record.port));
        entries.emplace("priority", Value::number(record.priority));
        entries.emplace("weight", Value::number(record.weight));
        break;
    case RecordType::TXT: {
        // A TXT record leaves `record.text` aside. The strings "ab" and "cd" give "strings" with
        // both, and "abcd" under "text" and "value".
        std::vector<Value> strings;
        std::string joined;
        for (const std::string& bytes : record.strings) {
            // TXT bytes need not be UTF-8, so invalid ones go through a lossy decode before they
            // become a script string.
            std::string decoded =
                utf8::is_valid(bytes) ? bytes : utf8::encode(utf8::decode_lossy(bytes));
            joined += decoded;
            strings.push_back(Value::string(std::move(decoded)));
        }
        entries.emplace("strings", Value::into_shared_if_composite(
                                       make_array(Kind::Array, std::move(strings))));
        entries.emplace("text", Value::string(joined));
        text = Value::string(std::move(joined));
        break;
    }
    }
    entries.emplace("value", std::move(text));
    auto* buffer = new DictBuffer();
    buffer->entries = std::move(entries);
    return make_dict(Kind::Dict, buffer);
}

Value empty_array() {
    return make_array(Kind::Array, {});
}

// The records a query gave, or an empty list for a no-data failure.
Result<std::vector<DnsRecord>> answered_records(const ResolverConfig& config, std::string_view name,
                                                RecordType type) {
    QueryOutcome outcome = query_records(config, name, type);
    if (!outcome.failure)
        return std::move(outcome.records);
    // The outcome's own flag is enough. The wording of the failure is tried only when the flag is
    // not set.
    if (outcome.no_data || is_no_data_error(*outcome.failure))
        return std::vector<DnsRecord>();
    return dns_error(*outcome.failure);
}

} // namespace

TevoCoreError dns_error(std::string_view text) {
    return TevoCoreError::runtime(fmt::format("DNSException: {}", text));
}

bool is_no_data_error(std::string_view text) {
    std::string lower = ascii::lowered(text);
    for (std::string_view phrase : kNoDataPhrases)
        if (lower.find(phrase) != std::string::npos)
            return true;
    return false;
}

Result<Value> lookup_records(const ResolverConfig& config, std::string_view name, RecordType type) {
    std::string failure;
    std::optional<std::string> query = query_name(name, failure);
    if (!query)
        return dns_error(fmt::format("invalid name '{}': {}", name, failure));
    std::vector<DnsRecord> records;
    // A hosts file entry answers before the network is asked, and then no query is sent. An empty
    // path leaves this step out.
    if ((type == RecordType::A || type == RecordType::AAAA) && !config.hosts_file.empty())
        records = hosts_file_records(config.hosts_file, *query, type);
    // Reached for the other types too, and for a name the hosts file lacks in the wanted family: a
    // host listed only with an IPv4 address is still queried for AAAA.
    if (records.empty())
        records = TRY(answered_records(config, *query, type));
    std::vector<Value> dicts;
    dicts.reserve(records.size());
    // The Dicts carry the name as the caller wrote it, not the converted form that was queried.
    for (const DnsRecord& record : records)
        dicts.push_back(Value::into_shared_if_composite(record_dict(record, name, type)));
    return make_array(Kind::Array, std::move(dicts));
}

Result<Value> reverse_names(const ResolverConfig& config, std::string_view address) {
    // The address is turned into the name its PTR records are kept under, so from here on this is
    // an ordinary record query.
    std::optional<std::string> query = platform::reverse_lookup_name(address);
    if (!query)
        return dns_error(fmt::format("invalid IP address '{}'", address));
    std::vector<Value> names;
    for (DnsRecord& record : TRY(answered_records(config, *query, RecordType::PTR)))
        names.push_back(Value::string(std::move(record.text)));
    return make_array(Kind::Array, std::move(names));
}

Result<Value> resolve_addresses(std::string_view host, AddressFamily family) {
    std::string node(host);
    // c_str() would end at an embedded NUL and a shorter name would be resolved, so such a host
    // fails as an unknown name.
    if (node.find('\0') != std::string::npos)
        return dns_error(gai_strerror(EAI_NONAME));
    addrinfo hints{};
    // Both families are asked for and the filter comes afterwards. A host that resolves, but has
    // no address in the wanted family, therefore gives an empty Array and not an error.
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int status = getaddrinfo(node.c_str(), "0", &hints, &list);
    if (status != 0) {
        // EAI_SYSTEM means that the reason is in errno, which has to be read before another call
        // can change it.
        std::string text =
            status == EAI_SYSTEM ? os_error_description(errno) : gai_strerror(status);
        if (is_no_data_error(text))
            return empty_array();
        return dns_error(text);
    }
    std::vector<Value> addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // For `any` this value is AF_INET6, but the test below then never looks at it.
        int wanted = family == AddressFamily::ipv4 ? AF_INET : AF_INET6;
        if (family != AddressFamily::any && entry->ai_family != wanted)
            continue;
        std::optional<std::string> text = platform::socket_address_text(entry->ai_addr);
        if (!text)
            continue;
        Value address = Value::string(std::move(*text));
        // The first occurrence stays, which keeps the resolver's order. The comparison is by text.
        bool seen = false;
        for (const Value& known : addresses)
            seen = seen || known.text() == address.text();
        if (!seen)
            addresses.push_back(std::move(address));
    }
    // The addresses were copied out as text, so the list can go before the Array is made.
    freeaddrinfo(list);
    return make_array(Kind::Array, std::move(addresses));
}

} // namespace tevo::stdlib::net_dns
