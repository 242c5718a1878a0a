/*
 * Turns script arguments into a host and port, hands the resolver's addresses one by one to a
 * caller's callback, and reads a socket's addresses back as text. Descriptors travel as owning
 * objects, so a failed lookup or attempt comes back as a closed one with no reason given; only
 * connect_socket returns an error number. The functions keep no state between calls.
 */
#include "runtime/stdlib/io/socket_addresses.h"

#include "runtime/platform/ip_text.h"
#include "runtime/stdlib/io/socket_streams.h"

#include <cmath>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

namespace tevo::stdlib::io {

namespace {

// The range is checked before the cast, because converting a double that uint16_t cannot hold is
// undefined: 70000 gives 65535, -1 and NaN give 0, and 8080.9 gives 8080.
Result<uint16_t> port_number(NativeRuntime& runtime, const Value& value) {
    Result<double> number = runtime.value_to_number(value);
    if (number.is_error()) {
        // Only an error that must propagate reaches the caller; a value that is simply no number
        // counts as port 0.
        if (number.error().must_propagate())
            return number.release_error();
        return 0;
    }
    double port = number.value();
    if (std::isnan(port) || port <= 0)
        return 0;
    if (port >= 65535)
        return 65535;
    return static_cast<uint16_t>(port);
}

std::optional<AddressText> address_text(const sockaddr_storage& address) {
    auto* base = reinterpret_cast<const sockaddr*>(&address);
    std::optional<std::string> host = platform::socket_address_text(base);
    if (!host)
        return std::nullopt;
    uint16_t port = address.ss_family == AF_INET
                        ? reinterpret_cast<const sockaddr_in*>(&address)->sin_port
                        : reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port;
    // The port is stored in network byte order: without ntohs, port 80 would read as 20480 on a
    // little-endian machine.
    return AddressText{std::move(*host), ntohs(port)};
}

// The address getsockname or getpeername gives, as text.
std::optional<AddressText> queried_address(int fd, int (*query)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (query(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    return address_text(address);
}

} // namespace

Result<HostPort> host_port_arguments(NativeRuntime& runtime, const Positional& arguments) {
    HostPort where{"127.0.0.1", 0};
    if (!arguments.empty() && !arguments[0].is_null())
        where.host = TRY(runtime.render_value(arguments[0]));
    if (arguments.size() >= 2)
        where.port = TRY(port_number(runtime, arguments[1]));
    return where;
}

platform::FileDescriptor
on_first_address(const HostPort& where, int type,
                 FunctionRef<platform::FileDescriptor(const sockaddr*, socklen_t)> attempt) {
    // c_str() would end at the NUL, so a different, shorter host name would be resolved.
    if (where.host.find('\0') != std::string::npos)
        return platform::FileDescriptor();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    // The service is the port in decimal, so no service name has to be looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = fmt::format("{}", where.port);
    if (::getaddrinfo(where.host.c_str(), service.c_str(), &hints, &found) != 0)
        return platform::FileDescriptor();
    platform::FileDescriptor opened;
    // The addresses belong to the list freed below, so `attempt` must not keep the pointer it is
    // given.
    for (addrinfo* address = found; address && !opened.is_open(); address = address->ai_next)
        opened = attempt(address->ai_addr, address->ai_addrlen);
    ::freeaddrinfo(found);
    return opened;
}

platform::FileDescriptor new_socket(int family, int type) {
    return platform::FileDescriptor(::socket(family, type | SOCK_CLOEXEC, 0));
}

int connect_socket(int fd, const sockaddr* address, socklen_t length) {
    if (::connect(fd, address, length) == 0)
        return 0;
    if (errno != EINTR)
        return errno;
    // Interrupted, the connection goes on by itself: wait for its outcome.
    pollfd ready{fd, POLLOUT, 0};
    if (retry_interrupted([&] { return ::poll(&ready, 1, -1); }) < 0)
        return errno;
    // Poll also returns when the connection failed; SO_ERROR tells which it was, with 0 for
    // success.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

std::optional<AddressText> local_address(int fd) {
    return queried_address(fd, [](int socket, sockaddr* address, socklen_t* length) {
        return ::getsockname(socket, address, length);
    });
}

std::optional<AddressText> peer_address(int fd) {
    return queried_address(fd, [](int socket, sockaddr* address, socklen_t* length) {
        return ::getpeername(socket, address, length);
    });
}

} // namespace tevo::stdlib::io
