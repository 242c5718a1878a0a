// The six functions of std/io/socks that open sockets. Each gives Null
// when the socket cannot be opened (the system's error is not reported)
// and changes nothing in the registry then.

#include "runtime/stdlib/io/socket_addresses.h"
#include "runtime/stdlib/io/socket_library.h"
#include "runtime/stdlib/io/socket_objects.h"

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace tevo::stdlib::io {

namespace {

Result<void> check_capabilities(NativeCall& call) {
    return check_socket_capabilities(call.runtime, call.name);
}

// Small writes go out at once instead of waiting to be merged. The result is ignored, since the
// socket works without the option.
void set_no_delay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The object of a socket that knows its own address: `id`, `host` and
// `port`.
Value addressed_object(NativeRuntime& runtime, SocketClass klass, platform::FileDescriptor fd) {
    // The address is read before the socket is registered, so a failure here closes the descriptor
    // and leaves no entry behind. Reading it back also gives the real port when port 0 was asked
    // for.
    std::optional<AddressText> local = local_address(fd.get());
    if (!local)
        return Value();
    Ref<SocketLease> lease = socket_registry(runtime).add(klass, std::move(fd));
    // The id is copied out first, because the lease is moved away in the same call that takes the
    // id.
    std::string id = lease->id();
    const SocketFieldNames& names = socket_field_names();
    return socket_object(
        runtime, klass, std::move(id), std::move(lease),
        {{names.host, Value::string(local->host)}, {names.port, Value::number(local->port)}});
}

// For connected streams, whose objects carry no address fields, so nothing can fail between
// opening the socket and registering it.
Value stream_object(NativeRuntime& runtime, SocketClass klass, platform::FileDescriptor fd) {
    Ref<SocketLease> lease = socket_registry(runtime).add(klass, std::move(fd));
    std::string id = lease->id();
    return socket_object(runtime, klass, std::move(id), std::move(lease));
}

// Creates and binds a socket for one address, and listens if it is a stream. On any failure the
// local descriptor closes on return, so on_first_address can go on to the next address.
platform::FileDescriptor bound_socket(const sockaddr* address, socklen_t length, int type) {
    platform::FileDescriptor fd = new_socket(address->sa_family, type);
    if (!fd.is_open())
        return fd;
    // Lets a server bind its port again while connections of an earlier one linger in TIME_WAIT.
    // Datagram sockets go without it.
    if (type == SOCK_STREAM) {
        int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(fd.get(), address, length) != 0)
        return platform::FileDescriptor();
    // Up to 128 connections may wait to be accepted; datagram sockets have no listening state.
    if (type == SOCK_STREAM && ::listen(fd.get(), 128) != 0)
        return platform::FileDescriptor();
    return fd;
}

// A socket bound to the address the arguments name (listening, for a
// stream), as an object that knows its own address.
Result<Value> bound_object(NativeCall& call, int type, SocketClass klass) {
    // The check comes first, so a denied call neither renders its arguments nor asks the resolver.
    TRY(check_capabilities(call));
    HostPort where = TRY(host_port_arguments(call.runtime, call.positional()));
    platform::FileDescriptor fd =
        on_first_address(where, type, [type](const sockaddr* address, socklen_t length) {
            return bound_socket(address, length, type);
        });
    if (!fd.is_open())
        return Value();
    return addressed_object(call.runtime, klass, std::move(fd));
}

Result<Value> listen_tcp(NativeCall& call) {
    return bound_object(call, SOCK_STREAM, SocketClass::tcp_server);
}

Result<Value> connect_tcp(NativeCall& call) {
    TRY(check_capabilities(call));
    HostPort where = TRY(host_port_arguments(call.runtime, call.positional()));
    platform::FileDescriptor fd =
        on_first_address(where, SOCK_STREAM, [](const sockaddr* address, socklen_t length) {
            platform::FileDescriptor fd = new_socket(address->sa_family, SOCK_STREAM);
            // A refused address closes its socket here and the next one starts with a fresh
            // socket, possibly of another family.
            if (fd.is_open() && connect_socket(fd.get(), address, length) != 0)
                return platform::FileDescriptor();
            return fd;
        });
    if (!fd.is_open())
        return Value();
    set_no_delay(fd.get());
    return stream_object(call.runtime, SocketClass::tcp_socket, std::move(fd));
}

Result<Value> bind_udp(NativeCall& call) {
    return bound_object(call, SOCK_DGRAM, SocketClass::udp_socket);
}

// Unlike the TCP case, one socket is bound first and then tried against each address in turn.
// Connecting fixes the peer, so a later send needs no target, and the object shows the local
// address the system chose.
Result<Value> connect_udp(NativeCall& call) {
    TRY(check_capabilities(call));
    HostPort where = TRY(host_port_arguments(call.runtime, call.positional()));
    // The wildcard address of the family the host text looks like.
    sockaddr_storage wildcard{};
    socklen_t wildcard_length;
    if (where.host.find(':') != std::string::npos) {
        wildcard.ss_family = AF_INET6;
        wildcard_length = sizeof(sockaddr_in6);
    } else {
        wildcard.ss_family = AF_INET;
        wildcard_length = sizeof(sockaddr_in);
    }
    // The address and port are still all zero from the initialisation, which means any interface
    // and a port the system picks.
    platform::FileDescriptor fd =
        bound_socket(reinterpret_cast<const sockaddr*>(&wildcard), wildcard_length, SOCK_DGRAM);
    if (!fd.is_open())
        return Value();
    // The lambda works with the plain number, while `fd` keeps ownership across failed attempts.
    int socket = fd.get();
    platform::FileDescriptor connected =
        on_first_address(where, SOCK_DGRAM, [&](const sockaddr* address, socklen_t length) {
            if (connect_socket(socket, address, length) != 0)
                return platform::FileDescriptor();
            // Ownership moves only on success, which also ends the loop, so no attempt runs after
            // the move. If every address fails, `fd` still owns the socket and closes it on
            // return.
            return std::move(fd);
        });
    if (!connected.is_open())
        return Value();
    return addressed_object(call.runtime, SocketClass::udp_socket, std::move(connected));
}

// A Unix-domain socket address; nothing for a path the system cannot
// take (empty, too long or holding a NUL byte).
std::optional<sockaddr_un> unix_address(std::string_view path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size must stay below that of sun_path to leave room for the terminating NUL: with 108
    // bytes, as on Linux, a path may have at most 107.
    if (path.empty() || path.size() >= sizeof address.sun_path ||
        path.find('\0') != std::string_view::npos)
        return std::nullopt;
    // copy() writes no terminator; the zeroed structure supplies it.
    path.copy(address.sun_path, path.size());
    return address;
}

// The order matters: a stale socket file must go before bind, which fails on an existing path, and
// the new file is identified before listening starts.
Result<Value> listen_unix(NativeCall& call) {
    TRY(check_capabilities(call));
    Positional& arguments = call.positional();
    if (arguments.empty())
        return Value();
    std::string path = TRY(call.runtime.render_value(arguments[0]));
    std::optional<sockaddr_un> address = unix_address(path);
    if (!address)
        return Value();
    // A socket file left by an earlier server is replaced; any other file
    // is left alone, and binding then fails.
    struct stat status {};
    // lstat does not follow symbolic links, so a link that points to a socket is not taken for one
    // and stays in place.
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(path.c_str());
    platform::FileDescriptor fd = new_socket(AF_UNIX, SOCK_STREAM);
    if (!fd.is_open() ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return Value();
    // Device and inode numbers identify the file bind has just made, which the path alone cannot
    // do once something else takes its place.
    if (::lstat(path.c_str(), &status) != 0)
        return Value();
    UnixSocketFile file(path, status.st_dev, status.st_ino);
    if (::listen(fd.get(), SOMAXCONN) != 0)
        return Value();
    // The registry entry takes the file record along with the descriptor. `path` itself is still
    // needed for the object's field and is moved only there.
    Ref<SocketLease> lease =
        socket_registry(call.runtime).add(SocketClass::unix_server, std::move(fd), std::move(file));
    std::string id = lease->id();
    return socket_object(call.runtime, SocketClass::unix_server, std::move(id), std::move(lease),
                         {{socket_field_names().path, Value::string(std::move(path))}});
}

Result<Value> connect_unix(NativeCall& call) {
    TRY(check_capabilities(call));
    Positional& arguments = call.positional();
    std::string path;
    if (!arguments.empty())
        path = TRY(call.runtime.render_value(arguments[0]));
    // With no argument the path is still empty, which unix_address turns down, so the result is
    // Null as for any unusable path.
    std::optional<sockaddr_un> address = unix_address(path);
    if (!address)
        return Value();
    platform::FileDescriptor fd = new_socket(AF_UNIX, SOCK_STREAM);
    if (!fd.is_open() || connect_socket(fd.get(), reinterpret_cast<const sockaddr*>(&*address),
                                        sizeof *address) != 0)
        return Value();
    return stream_object(call.runtime, SocketClass::unix_socket, std::move(fd));
}

} // namespace

// Serves both the opening functions and the guarded methods, so `what` may be "listen_tcp" or
// "TCPSocket.read". "fs" is asked first, and when it is denied "net" is not asked at all.
Result<void> check_socket_capabilities(NativeRuntime& runtime, std::string_view what) {
    std::string message = fmt::format("{} is denied by runtime policy", what);
    TRY(runtime.assert_capability(Capability::fs, message));
    return runtime.assert_capability(Capability::net, message);
}

std::span<const FunctionRow> socket_functions() {
    // Static storage keeps the rows alive after the return, as the span only points at them.
    static constexpr FunctionRow kFunctions[] = {
        {"listen_tcp", listen_tcp},   {"connect_tcp", connect_tcp}, {"bind_udp", bind_udp},
        {"connect_udp", connect_udp}, {"listen_unix", listen_unix}, {"connect_unix", connect_unix},
    };
    return kFunctions;
}

} // namespace tevo::stdlib::io
