/*
 * Translates between record types and their mnemonics by scanning one table in both directions.
 */
#include "runtime/stdlib/net_dns/dns_record.h"

namespace tevo::stdlib::net_dns {

namespace {

struct TypeRow {
    std::string_view name;
    RecordType type;
};

constexpr TypeRow kTypes[] = {
    {"A", RecordType::A},     {"AAAA", RecordType::AAAA}, {"CNAME", RecordType::CNAME},
    {"MX", RecordType::MX},   {"NS", RecordType::NS},     {"PTR", RecordType::PTR},
    {"SRV", RecordType::SRV}, {"TXT", RecordType::TXT},
};

} // namespace

// The match is exact, so "mx" finds nothing and callers upper-case their text first.
std::optional<RecordType> record_type_named(std::string_view mnemonic) {
    for (const TypeRow& row : kTypes)
        if (row.name == mnemonic)
            return row.type;
    return std::nullopt;
}

// A value that has no row gives an empty name.
std::string_view record_type_name(RecordType type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type)
            return row.name;
    return {};
}

} // namespace tevo::stdlib::net_dns
