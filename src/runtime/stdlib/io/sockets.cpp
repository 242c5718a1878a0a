// The socket classes of std/io/socks. Until they are built, no class name
// is theirs.

#include "runtime/stdlib/io/io_library.h"

namespace tevo::stdlib::io {

NativeEntry find_socket_object_method(std::string_view, std::string_view) {
    return nullptr;
}

bool has_socket_object_method(std::string_view, std::string_view) {
    return false;
}

} // namespace tevo::stdlib::io
