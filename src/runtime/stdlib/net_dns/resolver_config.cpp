/*
 * Builds the ResolverConfig that lookups run on, from resolv.conf text or from defaults.
 * read_resolver_config reads the file and passes its text to parse_resolv_conf, or takes the
 * fallback when there is none. The parser skips what it cannot use instead of failing, then fills
 * in a server and raises the timeout and attempts to at least one. Each path therefore returns a
 * configuration with a server to ask.
 */
#include "runtime/stdlib/net_dns/resolver_config.h"

#include "runtime/stdlib/net_dns/config_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>

namespace tevo::stdlib::net_dns {

namespace {

// The system resolver's own limits on these options.
constexpr int kMaxNdots = 15;
constexpr int kMaxTimeout = 30;
constexpr int kMaxAttempts = 5;

const NameServer kLoopback = {"127.0.0.1", 53};

// inet_pton needs a terminated string, hence the copy; 16 bytes hold the longer of the two address
// kinds.
bool is_ip_address(std::string_view text) {
    std::string address(text);
    unsigned char bytes[16];
    return inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

// "name:N" sets `value` to N capped at `maximum`; other options and
// malformed numbers leave it.
void read_option(std::string_view option, std::string_view name, int maximum, int& value) {
    // The name includes its colon, so "ndots:" with nothing after it is too short and changes
    // nothing.
    if (option.size() <= name.size() || option.substr(0, name.size()) != name)
        return;
    std::string_view digits = option.substr(name.size());
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars leaves `number` alone when the digits overflow, so the cap is set by hand:
    // "timeout:99999999999" gives 30, as "timeout:40" does through min. "timeout:5x" stops before
    // the end and is ignored.
    if (error == std::errc::result_out_of_range)
        number = maximum;
    else if (error != std::errc() || end != digits.data() + digits.size() || number < 0)
        return;
    value = std::min(number, maximum);
}

} // namespace

ResolverConfig parse_resolv_conf(std::string_view text, std::filesystem::path hosts_file) {
    ResolverConfig config;
    config.hosts_file = std::move(hosts_file);
    for (const std::vector<std::string_view>& fields : config_lines(text, "#;")) {
        if (fields.size() < 2)
            continue;
        std::string_view keyword = fields[0];
        if (keyword == "nameserver") {
            if (is_ip_address(fields[1]))
                config.servers.push_back({std::string(fields[1]), 53});
        } else if (keyword == "domain") {
            // "domain" and "search" write the same list and each replaces it, so the last such
            // line wins: "search a b" followed by "domain c" leaves only c. Servers, in contrast,
            // add up.
            config.search = {std::string(fields[1])};
        } else if (keyword == "search") {
            config.search.assign(fields.begin() + 1, fields.end());
        } else if (keyword == "options") {
            // Each option is offered to all three readers; the prefixes differ, so at most one
            // takes it.
            for (size_t i = 1; i < fields.size(); ++i) {
                read_option(fields[i], "ndots:", kMaxNdots, config.ndots);
                read_option(fields[i], "timeout:", kMaxTimeout, config.timeout_seconds);
                read_option(fields[i], "attempts:", kMaxAttempts, config.attempts);
            }
        }
    }
    if (config.servers.empty())
        config.servers.push_back(kLoopback);
    // Zero passes read_option, so it is raised here. With attempts at 0, ask_name_servers would
    // skip its loop and report every server unreachable without sending a query.
    config.timeout_seconds = std::max(config.timeout_seconds, 1);
    config.attempts = std::max(config.attempts, 1);
    return config;
}

// The hosts file is kept, so names listed there can still be answered when resolv.conf is missing.
ResolverConfig fallback_resolver_config(std::filesystem::path hosts_file) {
    ResolverConfig config;
    config.servers.push_back(kLoopback);
    config.hosts_file = std::move(hosts_file);
    return config;
}

ResolverConfig read_resolver_config(const std::filesystem::path& resolv_conf,
                                    const std::filesystem::path& hosts_file) {
    std::optional<std::string> text = read_file_bytes(resolv_conf);
    if (!text)
        return fallback_resolver_config(hosts_file);
    return parse_resolv_conf(*text, hosts_file);
}

} // namespace tevo::stdlib::net_dns
