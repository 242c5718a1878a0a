#pragma once

// The three operations of std/net/dns on texts already taken from the
// script's arguments. Record and reverse lookups take the resolver
// configuration they use; the module passes the system's.

#include "common/result.h"
#include "runtime/stdlib/net_dns/dns_record.h"
#include "runtime/stdlib/net_dns/resolver_config.h"
#include "runtime/value/value.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::net_dns {

// Every failure of the module: a Runtime error "DNSException: {}".
TevoCoreError dns_error(std::string_view text);

// Whether a failure's text, compared without ASCII case, holds one of the
// phrases that mean "no such name" or "no data of that type".
bool is_no_data_error(std::string_view text);

// The records of `type` at `name` as an Array of record Dicts (`name` as
// written, `ttl` Null); an empty Array when there are none.
Result<Value> lookup_records(const ResolverConfig& config, std::string_view name, RecordType type);

// The names of the PTR records of an address, each fully qualified; fails
// with "invalid IP address '{}'" for a text that is not one.
Result<Value> reverse_names(const ResolverConfig& config, std::string_view address);

enum class AddressFamily : uint8_t { any, ipv4, ipv6 };

// The distinct addresses the system's address resolver (hosts file
// included) gives for the host, in its order.
Result<Value> resolve_addresses(std::string_view host, AddressFamily family);

} // namespace tevo::stdlib::net_dns
