#pragma once

// IP socket addresses: the host and port a script names, resolving them,
// opening and connecting sockets, and reading a socket's own and its
// peer's address back as text.

#include "common/function_ref.h"
#include "runtime/platform/file_io.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace tevo::stdlib::io {

struct HostPort {
    std::string host;
    uint16_t port = 0;
};

// The host and port of the IP socket functions: the text of the first
// argument ("127.0.0.1" when it is absent or Null; an error of its text
// form is returned), and the second argument as a number clamped to
// 0..65535 and truncated (0 when it is absent or no number).
Result<HostPort> host_port_arguments(NativeRuntime& runtime, const Positional& arguments);

// Calls `attempt` with each address `where` stands for (an address literal
// as it is, any other host through the system resolver, in its order)
// until one gives an open socket; that socket, or a closed descriptor.
platform::FileDescriptor
on_first_address(const HostPort& where, int type,
                 FunctionRef<platform::FileDescriptor(const sockaddr*, socklen_t)> attempt);

// A new close-on-exec socket of the address's family, or a closed
// descriptor.
platform::FileDescriptor new_socket(int family, int type);

// Connects a blocking socket, waiting as long as it takes: 0 or the
// operating-system error number.
int connect_socket(int fd, const sockaddr* address, socklen_t length);

// An IP address as text (dotted decimal, or the compressed IPv6 form
// without brackets or zone) and a port.
struct AddressText {
    std::string host;
    uint16_t port = 0;
};
std::optional<AddressText> local_address(int fd);
std::optional<AddressText> peer_address(int fd);

} // namespace tevo::stdlib::io
