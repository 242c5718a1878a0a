// The descriptor of std/io: its exports and the routes from class and
// method names to the Path methods, the Path class methods, the standard
// streams and (in std/io/socks) the sockets.

#include "runtime/stdlib/io/io_library.h"

#include "runtime/stdlib/io/socket_library.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::io {

namespace {

ExportTable exports(std::string_view path) {
    ExportTable table;
    if (path == "std/io/socks") {
        export_rows(table, kSocketFunctions);
        return table;
    }
    if (path != "std/io")
        return table;
    table.emplace("Path", make_native_class("Path"));
    table.emplace("STDIN", stream_object("StandardInputStream"));
    table.emplace("STDOUT", stream_object("StandardOutputStream"));
    table.emplace("STDERR", stream_object("StandardErrorStream"));
    return table;
}

NativeEntry find_constructor(std::string_view class_name) {
    return class_name == "Path" ? construct_path : nullptr;
}

NativeEntry find_class_method(std::string_view class_name, std::string_view method) {
    return class_name == "Path" ? find_path_class_method(method) : nullptr;
}

bool is_stream_class(std::string_view class_name) {
    return class_name == "StandardInputStream" || class_name == "StandardOutputStream" ||
           class_name == "StandardErrorStream";
}

NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Path")
        return find_path_method(method);
    if (is_stream_class(class_name))
        return find_stream_method(class_name, method);
    return find_socket_object_method(class_name, method);
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Path" || is_stream_class(class_name))
        return find_object_method(class_name, method) != nullptr;
    return has_socket_object_method(class_name, method);
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_function = find_socket_function,
    .find_constructor = find_constructor,
    .find_class_method = find_class_method,
    .find_object_method = find_object_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::io
