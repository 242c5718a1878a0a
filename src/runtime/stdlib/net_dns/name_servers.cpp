#include "runtime/stdlib/net_dns/name_servers.h"

#include "common/system_wait.h"
#include "runtime/platform/file_io.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>

namespace tevo::stdlib::net_dns {

namespace {

using Clock = std::chrono::steady_clock;

// The largest DNS message (a TCP reply can be this long).
constexpr size_t kMaxMessage = 65535;

struct ServerAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// The first servers of the configuration, as many as the library asks;
// an address that is not IPv4 or IPv6 text is passed over.
std::vector<ServerAddress> server_addresses(const ResolverConfig& config) {
    std::vector<ServerAddress> servers;
    for (const NameServer& server : config.servers) {
        if (servers.size() == MAXNS)
            break;
        ServerAddress entry;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&entry.address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&entry.address);
        if (inet_pton(AF_INET, server.address.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(server.port);
            entry.length = sizeof *v4;
        } else if (inet_pton(AF_INET6, server.address.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(server.port);
            entry.length = sizeof *v6;
        } else {
            continue;
        }
        servers.push_back(entry);
    }
    return servers;
}

// How long the library waits for the server at `index`: the time-out for
// the first, and for the others the time-out doubled once per place and
// shared among the servers; one second at least.
Clock::duration server_wait(const ResolverConfig& config, size_t index, size_t count) {
    long seconds = static_cast<long>(config.timeout_seconds) << index;
    if (index > 0)
        seconds /= static_cast<long>(count);
    return std::chrono::seconds(std::max(seconds, 1L));
}

enum class Readiness { ready, timed_out, failed };

Readiness wait_until_ready(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, system_wait::poll_milliseconds(deadline - Clock::now()));
        if (ready > 0)
            return (entry.revents & events) != 0 ? Readiness::ready : Readiness::failed;
        if (ready == 0)
            return Readiness::timed_out;
        if (errno != EINTR)
            return Readiness::failed;
    }
}

// A non-blocking socket connected to the server; closed when it cannot be.
platform::FileDescriptor connected_socket(const ServerAddress& server, int type,
                                          Clock::time_point deadline) {
    platform::FileDescriptor socket(
        ::socket(server.address.ss_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.is_open())
        return socket;
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&server.address), server.length) ==
        0)
        return socket;
    int error = errno;
    socklen_t size = sizeof error;
    if (error != EINPROGRESS ||
        wait_until_ready(socket.get(), POLLOUT, deadline) != Readiness::ready ||
        getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return {};
    return socket;
}

bool send_whole(int fd, MessageBytes bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EAGAIN &&
            wait_until_ready(fd, POLLOUT, deadline) == Readiness::ready)
            continue;
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(sent));
    }
    return true;
}

// Fills `out` from a stream socket; false at its end, on an error, or
// when the deadline passes first.
bool receive_whole(int fd, std::span<unsigned char> out, Clock::time_point deadline) {
    while (!out.empty()) {
        if (wait_until_ready(fd, POLLIN, deadline) != Readiness::ready)
            return false;
        ssize_t got = recv(fd, out.data(), out.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        out = out.subspan(static_cast<size_t>(got));
    }
    return true;
}

// The reply over TCP, each message framed by its length; other messages
// on the connection are passed over as on UDP. The wait is the server's
// UDP wait, where the library would wait without end.
std::optional<DnsMessage> ask_over_tcp(const ServerAddress& server, const DnsMessage& query,
                                       Clock::time_point deadline) {
    platform::FileDescriptor socket = connected_socket(server, SOCK_STREAM, deadline);
    DnsMessage framed{static_cast<unsigned char>(query.size() >> 8),
                      static_cast<unsigned char>(query.size())};
    framed.insert(framed.end(), query.begin(), query.end());
    if (!socket.is_open() || !send_whole(socket.get(), framed, deadline))
        return std::nullopt;
    while (true) {
        unsigned char length[2];
        if (!receive_whole(socket.get(), length, deadline))
            return std::nullopt;
        DnsMessage reply(read_u16(length));
        if (reply.size() < kMessageHeaderSize || !receive_whole(socket.get(), reply, deadline))
            return std::nullopt;
        if (is_reply_to(query, reply))
            return reply;
    }
}

// What one server gave over UDP.
enum class Heard {
    reply,       // the answer
    truncated,   // the answer, too long for UDP
    declined,    // a reply that sends the library on to the next server
    nothing,     // no reply in time, or none that could be read
    unreachable, // the server could not be asked, or refused
};

struct UdpOutcome {
    Heard heard = Heard::nothing;
    DnsMessage reply{};
};

UdpOutcome ask_over_udp(const ServerAddress& server, const DnsMessage& query,
                        Clock::time_point deadline) {
    platform::FileDescriptor socket = connected_socket(server, SOCK_DGRAM, deadline);
    if (!socket.is_open() || send(socket.get(), query.data(), query.size(), MSG_NOSIGNAL) !=
                                 static_cast<ssize_t>(query.size()))
        return {.heard = Heard::unreachable};
    DnsMessage reply(kMaxMessage);
    while (true) {
        Readiness readiness = wait_until_ready(socket.get(), POLLIN, deadline);
        if (readiness != Readiness::ready)
            return {.heard =
                        readiness == Readiness::timed_out ? Heard::nothing : Heard::unreachable};
        ssize_t got = recv(socket.get(), reply.data(), reply.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return {.heard = Heard::unreachable};
        MessageBytes message(reply.data(), static_cast<size_t>(got));
        if (message.size() < kMessageHeaderSize)
            return {.heard = Heard::nothing};
        if (!is_reply_to(query, message))
            continue; // not the reply to this query: wait on
        reply.resize(message.size());
        MessageHeader header = header_of(reply);
        // A server failing or refusing, and an empty answer that is neither
        // authoritative nor recursive (a lame server), send the library on.
        bool lame = header.rcode == ns_r_noerror && header.answers == 0 && !header.authoritative &&
                    !header.recursion_available && header.additionals == 0;
        if (header.rcode == ns_r_servfail || header.rcode == ns_r_notimpl ||
            header.rcode == ns_r_refused || lame)
            return {.heard = Heard::declined, .reply = std::move(reply)};
        return {.heard = header.truncated ? Heard::truncated : Heard::reply,
                .reply = std::move(reply)};
    }
}

} // namespace

ServersReply ask_name_servers(const ResolverConfig& config, const DnsMessage& query) {
    std::vector<ServerAddress> servers = server_addresses(config);
    auto deadline_of = [&](size_t index) {
        return Clock::now() + server_wait(config, index, servers.size());
    };
    bool reached = false;
    bool server_failure = false;
    for (int attempt = 0; attempt < config.attempts; ++attempt) {
        for (size_t index = 0; index < servers.size(); ++index) {
            UdpOutcome outcome = ask_over_udp(servers[index], query, deadline_of(index));
            reached = reached || outcome.heard != Heard::unreachable;
            switch (outcome.heard) {
            case Heard::reply: return {.reply = std::move(outcome.reply)};
            case Heard::truncated:
                // The whole answer over TCP, from this server or the ones
                // after it, once each.
                for (size_t next = index; next < servers.size(); ++next)
                    if (std::optional<DnsMessage> reply =
                            ask_over_tcp(servers[next], query, deadline_of(next)))
                        return {.reply = std::move(reply)};
                return {};
            case Heard::declined:
                server_failure = header_of(outcome.reply).rcode == ns_r_servfail;
                break;
            case Heard::nothing:
            case Heard::unreachable: break;
            }
        }
    }
    return {.server_failure = server_failure, .unreachable = !reached};
}

} // namespace tevo::stdlib::net_dns
