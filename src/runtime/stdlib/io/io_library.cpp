// The rows of std/io and std/io/socks. The method tables live beside
// their entries; this file names the classes and what each path binds.

#include "runtime/stdlib/io/io_library.h"

#include "runtime/stdlib/io/socket_library.h"

namespace tevo::stdlib::io {

namespace {

// Each import gets stream objects of its own.
constexpr ValueRow kStreams[] = {
    {"STDIN", [] { return stream_object("StandardInputStream"); }},
    {"STDOUT", [] { return stream_object("StandardOutputStream"); }},
    {"STDERR", [] { return stream_object("StandardErrorStream"); }},
};

} // namespace

std::span<const ImportPath> import_paths() {
    // Assembled once, from the tables in the files of their entries.
    static const ClassRows io_classes[] = {
        {.name = "Path",
         .constructor = construct_path,
         .static_methods = path_class_methods(),
         .methods = path_methods()},
        {.name = "StandardInputStream", .methods = input_stream_methods(), .exported = false},
        {.name = "StandardOutputStream", .methods = output_stream_methods(), .exported = false},
        {.name = "StandardErrorStream", .methods = output_stream_methods(), .exported = false},
    };
    static const ImportPath paths[] = {
        {.path = "std/io",
         .classes = io_classes,
         .values = kStreams,
         .capability = Capability::fs,
         .hides_below = "std/io"},
        {.path = "std/io/socks",
         .functions = socket_functions(),
         .classes = socket_classes(),
         .capability = Capability::net},
    };
    return paths;
}

} // namespace tevo::stdlib::io
