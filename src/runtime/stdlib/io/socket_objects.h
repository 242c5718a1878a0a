#pragma once

// Socket objects: an object of a class made for it alone (TCPServer,
// TCPSocket, UDPSocket, UnixServer or UnixSocket), whose fields are `id`
// and its class's address fields and whose state is an ordinary Dict
// holding only `id`. Methods find their socket through that state.

#include "runtime/stdlib/io/socket_registry.h"
#include "runtime/stdlib/sdk/native_object.h"

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::io {

std::string_view socket_class_name(SocketClass klass);
std::optional<SocketClass> socket_class_named(std::string_view class_name);

struct SocketFieldNames {
    Symbol id = Symbol::intern("id");
    Symbol host = Symbol::intern("host");
    Symbol port = Symbol::intern("port");
    Symbol path = Symbol::intern("path");
};
const SocketFieldNames& socket_field_names();

// A new object of `klass` for the socket `id`, holding `lease` (none for
// an object of a socket already closed), with `fields` after `id`. One that
// holds a lease is announced to scope clean-up, which demolishes it when it
// dies inside collections, or (soon after) inside a cycle through objects'
// fields: reference counting alone would keep it, and its socket, open
// until the run ends.
Value socket_object(NativeRuntime& runtime, SocketClass klass, std::string id,
                    Ref<HeapObject> lease, NativeFieldTable fields = {});

// The text of a state Dict's `id` entry; empty text (no socket's id) for
// anything else.
std::string socket_id_from_value(const Value& state);

} // namespace tevo::stdlib::io
