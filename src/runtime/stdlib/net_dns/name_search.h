#pragma once

// The resolver library's search, done here so that every query goes
// through the exchange of name_servers.h: which names are asked for one
// name (the search list, ndots, a trailing dot) and how their outcomes
// combine into one.

#include "runtime/stdlib/net_dns/dns_message.h"
#include "runtime/stdlib/net_dns/dns_record.h"
#include "runtime/stdlib/net_dns/resolver_config.h"

#include <string_view>

namespace tevo::stdlib::net_dns {

// How the query of one name ended, in the resolver library's terms.
enum class NameEnd { answered, no_such_name, no_data, try_again, no_recovery };

struct NameQuery {
    NameEnd end = NameEnd::no_such_name;
    DnsMessage reply{}; // when answered
    // try_again: after SERVFAIL (the search goes on), or with no server
    // reached at all (the search ends).
    bool server_failure = false;
    bool unreachable = false;
};

// The first answer of the search (the records of `reply`), or how it
// failed.
NameQuery search_name(const ResolverConfig& config, std::string_view name, RecordType type);

} // namespace tevo::stdlib::net_dns
