#pragma once

// Where and how record and reverse lookups ask: the one source of the
// resolver's settings. The module reads it from the system's files; tests
// build their own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_dns {

struct NameServer {
    std::string address; // IPv4 or IPv6 text
    uint16_t port = 53;

    bool operator==(const NameServer&) const = default;
};

struct ResolverConfig {
    std::vector<NameServer> servers;
    // Tried in order for a name with fewer than `ndots` dots, after it
    // otherwise.
    std::vector<std::string> search;
    int ndots = 1;
    int timeout_seconds = 5;
    int attempts = 2;
    // Names listed here answer A and AAAA lookups without a query; empty:
    // no hosts file.
    std::filesystem::path hosts_file;
};

inline const std::filesystem::path kSystemResolvConf = "/etc/resolv.conf";
inline const std::filesystem::path kSystemHostsFile = "/etc/hosts";

// The configuration in a resolv.conf text: "nameserver", "domain",
// "search" and the options "ndots:", "timeout:" and "attempts:" (capped as
// the system resolver caps them). Without a name server, the loopback
// address.
ResolverConfig parse_resolv_conf(std::string_view text, std::filesystem::path hosts_file);

// The loopback name server with the default options: what is used when
// the configuration cannot be read. Never a server elsewhere.
ResolverConfig fallback_resolver_config(std::filesystem::path hosts_file);

// The configuration in the resolv.conf file, or the fallback when the file
// cannot be read.
ResolverConfig read_resolver_config(const std::filesystem::path& resolv_conf = kSystemResolvConf,
                                    const std::filesystem::path& hosts_file = kSystemHostsFile);

} // namespace tevo::stdlib::net_dns
