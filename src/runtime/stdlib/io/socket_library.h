#pragma once

// std/io/socks: the six functions that open sockets and the methods of
// the five socket classes.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::io {

extern const NativeFunctionRow kSocketFunctions[6];

NativeEntry find_socket_function(std::string_view native_name);
NativeEntry find_socket_object_method(std::string_view class_name, std::string_view method);
bool has_socket_object_method(std::string_view class_name, std::string_view method);

} // namespace tevo::stdlib::io
