#pragma once

// std/io/socks: the six functions that open sockets and the methods of
// the five socket classes.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::io {

extern const NativeFunctionRow kSocketFunctions[6];

NativeEntry find_socket_function(std::string_view native_name);

// Sockets need both "fs" and "net": refused with "{what} is denied by
// runtime policy" while either is denied.
Result<void> check_socket_capabilities(Runtime& runtime, std::string_view what);
NativeEntry find_socket_object_method(std::string_view class_name, std::string_view method);
bool has_socket_object_method(std::string_view class_name, std::string_view method);

} // namespace tevo::stdlib::io
