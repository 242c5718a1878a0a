#pragma once

// std/io/socks: the six functions that open sockets and the five socket
// classes whose objects they make.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::io {

std::span<const FunctionRow> socket_functions();
std::span<const ClassRows> socket_classes();

// Sockets need both "fs" and "net": refused with "{what} is denied by
// runtime policy" while either is denied.
Result<void> check_socket_capabilities(NativeRuntime& runtime, std::string_view what);

} // namespace tevo::stdlib::io
