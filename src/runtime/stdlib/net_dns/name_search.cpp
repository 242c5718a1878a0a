#include "runtime/stdlib/net_dns/name_search.h"

#include "runtime/stdlib/net_dns/name_servers.h"

#include <algorithm>
#include <arpa/nameser.h>
#include <fmt/format.h>
#include <optional>
#include <string>

namespace tevo::stdlib::net_dns {

namespace {

NameQuery query_one_name(const ResolverConfig& config, const std::string& name, RecordType type) {
    std::optional<DnsMessage> query = query_message(name, type);
    if (!query)
        return {.end = NameEnd::no_recovery};
    ServersReply asked = ask_name_servers(config, *query);
    if (!asked.reply)
        return {.end = NameEnd::try_again,
                .server_failure = asked.server_failure,
                .unreachable = asked.unreachable};
    MessageHeader header = header_of(*asked.reply);
    if (header.rcode == ns_r_noerror && header.answers > 0)
        return {.end = NameEnd::answered, .reply = std::move(*asked.reply)};
    switch (header.rcode) {
    case ns_r_nxdomain: return {.end = NameEnd::no_such_name};
    case ns_r_servfail: return {.end = NameEnd::try_again, .server_failure = true};
    case ns_r_noerror: return {.end = NameEnd::no_data};
    default: return {.end = NameEnd::no_recovery};
    }
}

// The name asked for `name` in `domain`, or as it is (without a trailing
// dot) when there is none; nothing when it is too long.
std::optional<std::string> name_in_domain(std::string_view name, const std::string* domain) {
    if (!domain) {
        if (name.size() >= NS_MAXDNAME)
            return std::nullopt;
        if (!name.empty() && name.back() == '.')
            name.remove_suffix(1);
        return std::string(name);
    }
    if (name.size() + domain->size() + 1 >= NS_MAXDNAME)
        return std::nullopt;
    return fmt::format("{}.{}", name, *domain);
}

} // namespace

// The names the resolver library's search tries, in its order, until one
// is answered: the name as it is first when it has `ndots` dots or ends in
// one (then alone), then under each search domain while the failures are
// only of that domain, then as it is unless tried. A failed search reports
// the first try's failure, else "no data" if any domain gave it, else the
// last failure.
NameQuery search_name(const ResolverConfig& config, std::string_view name, RecordType type) {
    auto ask = [&](const std::string* domain) {
        std::optional<std::string> asked = name_in_domain(name, domain);
        return asked ? query_one_name(config, *asked, type)
                     : NameQuery{.end = NameEnd::no_recovery};
    };
    auto dots = static_cast<int>(std::count(name.begin(), name.end(), '.'));
    bool trailing_dot = !name.empty() && name.back() == '.';
    std::optional<NameEnd> as_is_failure;
    if (dots >= config.ndots || trailing_dot) {
        NameQuery as_is = ask(nullptr);
        if (as_is.end == NameEnd::answered || trailing_dot)
            return as_is;
        as_is_failure = as_is.end;
    }
    NameQuery last;
    bool root_searched = false;
    bool got_no_data = false;
    bool got_server_failure = false;
    for (std::string_view listed : config.search) {
        std::string domain(listed.starts_with('.') ? listed.substr(1) : listed);
        root_searched = root_searched || domain.empty();
        last = ask(&domain);
        if (last.end == NameEnd::answered)
            return last;
        if (last.unreachable)
            return {.end = NameEnd::try_again};
        if (last.end == NameEnd::no_data)
            got_no_data = true;
        else if (last.end == NameEnd::try_again && last.server_failure)
            got_server_failure = true;
        else if (last.end != NameEnd::no_such_name)
            break;
    }
    if (!as_is_failure && !root_searched) {
        last = ask(nullptr);
        if (last.end == NameEnd::answered)
            return last;
    }
    if (as_is_failure)
        return {.end = *as_is_failure};
    if (got_no_data)
        return {.end = NameEnd::no_data};
    if (got_server_failure)
        return {.end = NameEnd::try_again};
    return last;
}

} // namespace tevo::stdlib::net_dns
