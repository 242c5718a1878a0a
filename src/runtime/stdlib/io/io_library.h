#pragma once

// std/io: Path objects, files, directories, temporaries and the standard
// streams. std/io/socks, served by the same module, brings the sockets.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::io {

std::span<const ImportPath> import_paths();

// A standard stream object of the class named (StandardInputStream,
// StandardOutputStream or StandardErrorStream).
Value stream_object(std::string_view class_name);

// The rows of each part of the module, kept beside their entries.
std::span<const MethodRow> path_methods();
std::span<const MethodRow> path_class_methods();
std::span<const MethodRow> input_stream_methods();
std::span<const MethodRow> output_stream_methods();

Result<Value> construct_path(NativeCall& call);

} // namespace tevo::stdlib::io
