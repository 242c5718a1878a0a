#include "runtime/stdlib/net_dns/resolver.h"

#include "common/os_error.h"
#include "runtime/stdlib/net_dns/idna.h"
#include "runtime/platform/ip_text.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tevo::stdlib::net_dns {

namespace {

// The largest DNS message (a TCP answer can be this long).
constexpr size_t kMaxMessage = 65535;

QueryOutcome failed(std::string text) {
    return QueryOutcome{{}, std::move(text)};
}

// A resolver state of this query's own: initialised by the library, then
// given the configuration's servers, search list and options instead of
// the system's, and closed when the query ends.
class ResolverState {
public:
    ResolverState() { std::memset(&m_state, 0, sizeof m_state); }
    ~ResolverState() {
        if (m_open)
            res_nclose(&m_state);
    }
    ResolverState(const ResolverState&) = delete;
    ResolverState& operator=(const ResolverState&) = delete;

    // False, with errno set, when the library cannot initialise a state.
    bool open(const ResolverConfig& config) {
        if (res_ninit(&m_state) != 0)
            return false;
        m_open = true;
        // Drops the system's servers (freeing their IPv6 addresses) and
        // detaches the state from the system configuration.
        res_nclose(&m_state);
        set_servers(config.servers);
        set_search(config.search);
        m_state.ndots = static_cast<unsigned>(config.ndots);
        m_state.retrans = config.timeout_seconds;
        m_state.retry = config.attempts;
        // Never reloaded from the system files; no host aliases from the
        // environment.
        m_state.options = RES_INIT | RES_RECURSE | RES_DEFNAMES | RES_DNSRCH | RES_NORELOAD |
                          RES_NOALIASES;
        return true;
    }

    res_state get() { return &m_state; }

private:
    void set_servers(const std::vector<NameServer>& servers) {
        int count = 0;
        for (const NameServer& server : servers) {
            if (count == MAXNS)
                break;
            std::string address = server.address;
            sockaddr_in v4{};
            if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
                v4.sin_family = AF_INET;
                v4.sin_port = htons(server.port);
                m_state.nsaddr_list[count] = v4;
                m_state._u._ext.nsaddrs[count] = nullptr;
            } else {
                in6_addr bytes;
                if (inet_pton(AF_INET6, address.c_str(), &bytes) != 1)
                    continue;
                // IPv6 servers live in the state's extension, which the
                // library frees when the state is closed.
                auto* v6 = static_cast<sockaddr_in6*>(std::calloc(1, sizeof(sockaddr_in6)));
                if (!v6)
                    continue;
                v6->sin6_family = AF_INET6;
                v6->sin6_port = htons(server.port);
                v6->sin6_addr = bytes;
                m_state.nsaddr_list[count].sin_family = 0;
                m_state._u._ext.nsaddrs[count] = v6;
            }
            m_state._u._ext.nssocks[count] = -1;
            ++count;
        }
        m_state.nscount = count;
        m_state._u._ext.nscount = 0;
    }

    // The names are copied one after another into the state's buffer; those
    // that no longer fit are left out.
    void set_search(const std::vector<std::string>& search) {
        char* next = m_state.defdname;
        char* end = m_state.defdname + sizeof m_state.defdname;
        int count = 0;
        for (const std::string& domain : search) {
            if (count == MAXDNSRCH || domain.empty() || domain.find('\0') != std::string::npos ||
                static_cast<size_t>(end - next) < domain.size() + 1)
                continue;
            std::memcpy(next, domain.c_str(), domain.size() + 1);
            m_state.dnsrch[count++] = next;
            next += domain.size() + 1;
        }
        m_state.dnsrch[count] = nullptr;
    }

    struct __res_state m_state; // `__res_state` alone names a function
    bool m_open = false;
};

std::string failure_text(int resolver_error, int system_error, std::string_view name, RecordType type) {
    switch (resolver_error) {
    case HOST_NOT_FOUND:
    case NO_DATA: return fmt::format("no record found for {} {}", name, record_type_name(type));
    case NETDB_INTERNAL: return os_error_description(system_error ? system_error : EIO);
    default: return hstrerror(resolver_error);
    }
}

// A domain name in the message at `at`, in presentation form, fully
// qualified and with its A-labels decoded.
std::optional<std::string> expand_name(const ns_msg& message, const unsigned char* at) {
    char buffer[NS_MAXDNAME];
    if (dn_expand(ns_msg_base(message), ns_msg_end(message), at, buffer, sizeof buffer) < 0)
        return std::nullopt;
    std::string name = display_name(buffer);
    if (name.empty() || name.back() != '.')
        name += '.';
    return name;
}

uint16_t read_u16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// The data of one answer record; nothing when it is malformed.
std::optional<DnsRecord> read_record(const ns_msg& message, const ns_rr& rr, RecordType type) {
    const unsigned char* data = ns_rr_rdata(rr);
    size_t length = ns_rr_rdlen(rr);
    DnsRecord record;
    switch (type) {
    case RecordType::A: {
        platform::Ipv4Bytes bytes;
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
        std::optional<std::string> name = length > fixed ? expand_name(message, data + fixed) : std::nullopt;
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
    ResolverState state;
    if (!state.open(config))
        return failed(os_error_description(errno ? errno : ENOMEM));

    std::string query(name);
    auto answer = std::make_unique<unsigned char[]>(kMaxMessage);
    errno = 0;
    int length = res_nsearch(state.get(), query.c_str(), ns_c_in, static_cast<int>(type), answer.get(),
                             kMaxMessage);
    if (length < 0) {
        int resolver_error = state.get()->res_h_errno;
        QueryOutcome outcome = failed(failure_text(resolver_error, errno, name, type));
        outcome.no_data = resolver_error == HOST_NOT_FOUND || resolver_error == NO_DATA;
        return outcome;
    }

    ns_msg message;
    if (ns_initparse(answer.get(), length, &message) < 0)
        return failed("malformed answer");
    QueryOutcome outcome;
    int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) < 0)
            return failed("malformed answer");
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
