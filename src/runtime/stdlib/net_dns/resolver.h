#pragma once

// One record lookup, configured only by a ResolverConfig and asked as the
// system's resolver library asks (name_search.h, name_servers.h): search
// list and ndots applied, retried over TCP when the answer is truncated.

#include "runtime/stdlib/net_dns/dns_record.h"
#include "runtime/stdlib/net_dns/resolver_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_dns {

// The answer records of the asked type, in answer order (records of other
// types, such as the CNAME records leading to an alias's addresses, are
// left out), or the failure's text. A name that does not exist and a name
// without records of the type both fail with "no record found for {}" and
// the query, marked as `no_data`.
struct QueryOutcome {
    std::vector<DnsRecord> records;
    std::optional<std::string> failure;
    bool no_data = false;
};

// `name` is ASCII (see query_name).
QueryOutcome query_records(const ResolverConfig& config, std::string_view name, RecordType type);

} // namespace tevo::stdlib::net_dns
