#pragma once

// One query asked of the configured name servers the way the system's
// resolver library asks: each attempt goes through the servers in turn
// over UDP, waiting for each as long as the library would; a truncated
// reply is asked again over TCP. Only the reply to this very query counts:
// a message with another id, another question, or the QR bit clear (a
// query, not a reply) is dropped and the wait goes on.

#include "runtime/stdlib/net_dns/dns_message.h"
#include "runtime/stdlib/net_dns/resolver_config.h"

#include <optional>

namespace tevo::stdlib::net_dns {

struct ServersReply {
    // The reply to the query; none when no server gave one.
    std::optional<DnsMessage> reply{};
    // Without a reply: the last reply declined said SERVFAIL.
    bool server_failure = false;
    // Without a reply: no server could be reached at all.
    bool unreachable = false;
};

ServersReply ask_name_servers(const ResolverConfig& config, const DnsMessage& query);

} // namespace tevo::stdlib::net_dns
