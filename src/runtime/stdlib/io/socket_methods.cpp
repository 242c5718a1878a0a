// The methods of the socket objects. Each finds its socket by the id in
// the object's state; a socket that is closed (or was never this run's)
// is no error: every method then gives its own "closed" result. Data read
// is text, with invalid UTF-8 replaced.

#include "runtime/object/object.h"
#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/io/socket_addresses.h"
#include "runtime/stdlib/io/socket_library.h"
#include "runtime/stdlib/io/socket_objects.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace tevo::stdlib::io {

namespace {

// The largest buffer one `read` or `recv` asks for: a receive gives what
// has arrived anyway, and no datagram is longer.
constexpr size_t kReadLimit = size_t{1} << 20;
constexpr size_t kDatagramLimit = size_t{1} << 16;

TevoCoreError socket_io_error(int os_error_number) {
    return TevoCoreError::runtime("SocketError: " + os_error_text(os_error_number));
}

const ObjectValue* receiver_object(const NativeCall& call) {
    return call.receiver && call.receiver->is(Kind::Object) ? call.receiver->as<ObjectValue>()
                                                            : nullptr;
}

SocketClass call_class(const NativeCall& call) {
    return *socket_class_named(call.class_name);
}

std::string call_id(const NativeCall& call) {
    return call.state ? socket_id_from_value(*call.state) : std::string();
}

// The open socket the receiver reaches, or nullptr.
SocketEntry* find_entry(NativeCall& call) {
    SocketRegistry* registry = existing_socket_registry(call.runtime);
    if (!registry)
        return nullptr;
    return registry->find(call_id(call), call_class(call), receiver_object(call));
}

// A byte count from a script's number: fractions cut, negative and NaN 0,
// beyond the limit the limit.
size_t byte_count(double number, size_t limit) {
    if (std::isnan(number) || number <= 0)
        return 0;
    if (number >= static_cast<double>(limit))
        return limit;
    return static_cast<size_t>(number);
}

// The count argument of `read` and `recv`: `fallback` when it is no
// number.
Result<size_t> count_argument(NativeCall& call, size_t fallback, size_t limit) {
    Positional& arguments = call.positional();
    if (arguments.empty())
        return fallback;
    Result<double> number = call.runtime.value_to_number(arguments[0]);
    if (number.is_error()) {
        if (number.error().must_propagate())
            return number.release_error();
        return fallback;
    }
    return std::max<size_t>(byte_count(number.value(), limit), 1);
}

// The bytes a value sends: a BinaryString's own, any other value's text.
Result<void> append_payload(NativeRuntime& runtime, std::string& payload, const Value& value) {
    const Value& held = through_cells(value);
    if (held.is(Kind::BinaryString))
        payload += held.text();
    else
        payload += TRY(runtime.render_value(value));
    return {};
}

Value text_value(std::string_view bytes) {
    return line_value(bytes, false);
}

// ---- Every class ----

Result<Value> socket_close(NativeCall& call) {
    SocketRegistry* registry = existing_socket_registry(call.runtime);
    return Value::boolean(registry &&
                          registry->close(call_id(call), call_class(call), receiver_object(call)));
}

Result<Value> socket_is_open(NativeCall& call) {
    return Value::boolean(find_entry(call) != nullptr);
}

// Scope clean-up demolishes an object that dies with its scope, also one
// that a cycle of collections keeps: it lets go of its share of the
// socket, which closes once no object reaches it.
Result<Value> socket_demolish(NativeCall& call) {
    if (call.receiver && call.receiver->is(Kind::Object))
        call.receiver->as<ObjectValue>()->native_resource = {};
    return Value();
}

// The receiver's own address, or its peer's, when the system tells it.
std::optional<AddressText> receiver_address(NativeCall& call, bool of_peer) {
    SocketEntry* entry = find_entry(call);
    if (!entry)
        return std::nullopt;
    return of_peer ? peer_address(entry->fd.get()) : local_address(entry->fd.get());
}

Value host_value(const std::optional<AddressText>& address) {
    return address ? Value::string(address->host) : Value();
}

Value port_value(const std::optional<AddressText>& address) {
    return address ? Value::number(address->port) : Value();
}

Result<Value> socket_host(NativeCall& call) {
    return host_value(receiver_address(call, false));
}

Result<Value> socket_port(NativeCall& call) {
    return port_value(receiver_address(call, false));
}

// ---- Servers ----

Result<Value> server_accept(NativeCall& call) {
    SocketEntry* server = find_entry(call);
    if (!server)
        return Value();
    platform::FileDescriptor fd(retry_interrupted(
        [&] { return ::accept4(server->fd.get(), nullptr, nullptr, SOCK_CLOEXEC); }));
    if (!fd.is_open())
        return Value();
    SocketClass klass = SocketClass::unix_socket;
    if (server->kind == SocketClass::tcp_server) {
        klass = SocketClass::tcp_socket;
        int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    Ref<SocketLease> lease = socket_registry(call.runtime).add(klass, std::move(fd));
    std::string id = lease->id();
    return socket_object(call.runtime, klass, std::move(id), std::move(lease));
}

Result<Value> unix_server_path(NativeCall& call) {
    SocketEntry* entry = find_entry(call);
    if (!entry || !entry->file)
        return Value();
    return text_value(entry->file->path());
}

// ---- Streams ----

Result<Value> stream_read(NativeCall& call) {
    if (call.positional().size() > 1)
        return TevoCoreError::runtime("read() expects zero or one argument");
    size_t count = TRY(count_argument(call, 4096, kReadLimit));
    SocketEntry* entry = find_entry(call);
    if (!entry)
        return Value();
    std::string_view bytes;
    int error = 0;
    switch (entry->lines.read_some_text(entry->fd.get(), count, bytes, error)) {
    case Received::bytes: return text_value(bytes);
    case Received::end: return Value();
    case Received::failed: break;
    }
    return socket_io_error(error);
}

// The next line of the receiver's socket: a String, Null at the end (or
// when the socket is closed), or the socket error.
Result<Value> next_stream_line(NativeCall& call) {
    SocketEntry* entry = find_entry(call);
    if (!entry)
        return Value();
    std::string_view line;
    int error = 0;
    switch (entry->lines.read_line(entry->fd.get(), line, error)) {
    case Received::bytes: return text_value(line);
    case Received::end: return Value();
    case Received::failed: break;
    }
    return socket_io_error(error);
}

Result<Value> stream_next_line(NativeCall& call) {
    if (call.positional().size() > 1)
        return TevoCoreError::runtime("next_line() expects zero or one argument");
    return next_stream_line(call);
}

Result<Value> stream_each_line(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime("each_line() expects one or two arguments");
    Value callback = arguments[0];
    while (true) {
        Value line = TRY(next_stream_line(call));
        if (line.is_null())
            break;
        TRY(call_positional(call.runtime, callback, std::move(line)));
    }
    const ObjectValue* object = receiver_object(call);
    return socket_object(call.runtime, call_class(call), call_id(call),
                         object ? object->native_resource : Ref<HeapObject>());
}

// Sends the text of every argument (with a line feed for `say`): the
// number of bytes, or the socket error.
Result<std::optional<size_t>> send_arguments(NativeCall& call, bool line_feed) {
    std::string payload;
    for (const Value& argument : call.positional())
        TRY(append_payload(call.runtime, payload, argument));
    if (line_feed)
        payload.push_back('\n');
    SocketEntry* entry = find_entry(call);
    if (!entry)
        return std::optional<size_t>();
    if (int error = send_all(entry->fd.get(), payload))
        return socket_io_error(error);
    return std::optional<size_t>(payload.size());
}

Result<Value> stream_write(NativeCall& call) {
    std::optional<size_t> sent = TRY(send_arguments(call, false));
    return Value::number(sent ? static_cast<double>(*sent) : 0);
}

Result<Value> stream_print(NativeCall& call) {
    TRY(send_arguments(call, false));
    return Value();
}

Result<Value> stream_say(NativeCall& call) {
    TRY(send_arguments(call, true));
    return Value();
}

Result<Value> stream_peer_host(NativeCall& call) {
    return host_value(receiver_address(call, true));
}

Result<Value> stream_peer_port(NativeCall& call) {
    return port_value(receiver_address(call, true));
}

// ---- UDP ----

Result<Value> udp_recv(NativeCall& call) {
    if (call.positional().size() > 2)
        return TevoCoreError::runtime("recv() expects zero, one, or two arguments");
    size_t count = TRY(count_argument(call, kDatagramLimit, kDatagramLimit));
    SocketEntry* entry = find_entry(call);
    if (!entry)
        return Value();
    // On the heap: a receive may run deep in a script's recursion.
    auto datagram = std::make_unique_for_overwrite<char[]>(count);
    ssize_t got =
        retry_interrupted([&] { return ::recv(entry->fd.get(), datagram.get(), count, 0); });
    if (got < 0)
        return Value();
    return text_value(std::string_view(datagram.get(), static_cast<size_t>(got)));
}

// Where a target UDPSocket is connected to, if anywhere.
std::optional<sockaddr_storage> target_peer(NativeCall& call, const Value& target,
                                            socklen_t& length) {
    if (!target.is(Kind::Object))
        return std::nullopt;
    const ObjectValue* object = target.as<ObjectValue>();
    if (object->klass->name.view() != socket_class_name(SocketClass::udp_socket) ||
        object->base.is_null())
        return std::nullopt;
    SocketRegistry* registry = existing_socket_registry(call.runtime);
    SocketEntry* entry = registry ? registry->find(socket_id_from_value(object->base),
                                                   SocketClass::udp_socket, object)
                                  : nullptr;
    if (!entry)
        return std::nullopt;
    sockaddr_storage address{};
    length = sizeof address;
    if (::getpeername(entry->fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    return address;
}

Result<Value> udp_send(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.empty())
        return TevoCoreError::runtime("send() expects at least one argument");
    std::string payload;
    TRY(append_payload(call.runtime, payload, arguments[0]));
    socklen_t length = 0;
    std::optional<sockaddr_storage> destination;
    if (arguments.size() >= 2)
        destination = target_peer(call, arguments[1], length);
    SocketEntry* entry = find_entry(call);
    if (!entry)
        return Value::number(0);
    ssize_t sent = retry_interrupted([&] {
        return destination ? ::sendto(entry->fd.get(), payload.data(), payload.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&*destination), length)
                           : ::send(entry->fd.get(), payload.data(), payload.size(), MSG_NOSIGNAL);
    });
    return Value::number(sent < 0 ? 0 : static_cast<double>(sent));
}

// ---- The method tables ----

// A socket opened before a denial came into force (a `deny_` property set
// later) still reaches scripts: every call that takes a connection or
// moves data asks again, as opening one does. Closing a socket and asking
// for its addresses stay allowed.
template <NativeEntry Method>
Result<Value> guarded(NativeCall& call) {
    TRY(check_socket_capabilities(call.runtime, fmt::format("{}.{}", call.class_name, call.name)));
    return Method(call);
}

// Named arguments are ignored, as they always were by these methods.
constexpr NamedArguments P = kPassed;

constexpr MethodRow kServerMethods[] = {
    {"accept", guarded<server_accept>, P},
    {"host", socket_host, P},
    {"port", socket_port, P},
    {"close", socket_close, P},
    {"is_open", socket_is_open, P},
    {"__demolish__", socket_demolish, P},
};
constexpr MethodRow kUdpSocketMethods[] = {
    {"send", guarded<udp_send>, P},
    {"recv", guarded<udp_recv>, P},
    {"host", socket_host, P},
    {"port", socket_port, P},
    {"close", socket_close, P},
    {"is_open", socket_is_open, P},
    {"__demolish__", socket_demolish, P},
};
constexpr MethodRow kUnixServerMethods[] = {
    {"accept", guarded<server_accept>, P},
    {"path", unix_server_path, P},
    {"close", socket_close, P},
    {"is_open", socket_is_open, P},
    {"__demolish__", socket_demolish, P},
};

// A stream socket's rows, then those of its own class.
template <typename... Own>
constexpr std::array<MethodRow, 9 + sizeof...(Own)> stream_rows(Own... own) {
    return {{
        {"read", guarded<stream_read>, P},
        {"next_line", guarded<stream_next_line>, P},
        {"each_line", guarded<stream_each_line>, P},
        {"write", guarded<stream_write>, P},
        {"print", guarded<stream_print>, P},
        {"say", guarded<stream_say>, P},
        {"close", socket_close, P},
        {"is_open", socket_is_open, P},
        {"__demolish__", socket_demolish, P},
        own...,
    }};
}

constexpr auto kTcpSocketMethods = stream_rows(MethodRow{"peer_host", stream_peer_host, P},
                                               MethodRow{"peer_port", stream_peer_port, P});
constexpr auto kUnixSocketMethods = stream_rows();

// Only the socket functions make these objects; no import binds a class.
constexpr ClassRows kSocketClasses[] = {
    {.name = "TCPServer", .methods = kServerMethods, .exported = false},
    {.name = "TCPSocket", .methods = kTcpSocketMethods, .exported = false},
    {.name = "UDPSocket", .methods = kUdpSocketMethods, .exported = false},
    {.name = "UnixServer", .methods = kUnixServerMethods, .exported = false},
    {.name = "UnixSocket", .methods = kUnixSocketMethods, .exported = false},
};

} // namespace

std::span<const ClassRows> socket_classes() {
    return kSocketClasses;
}

} // namespace tevo::stdlib::io
