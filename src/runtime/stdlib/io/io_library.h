#pragma once

// std/io: Path objects, files, directories, temporaries and the standard
// streams. std/io/socks, served by the same library, brings the socket
// classes.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::io {

extern const NativeLibrary library;

// A standard stream object of the class named (StandardInputStream,
// StandardOutputStream or StandardErrorStream).
Value stream_object(std::string_view class_name);

// The entries of each part of the library, by class and method name.
NativeEntry find_path_method(std::string_view method);
NativeEntry find_path_class_method(std::string_view method);
NativeEntry find_stream_method(std::string_view class_name, std::string_view method);

Result<Value> construct_path(NativeCall& call);

} // namespace tevo::stdlib::io
