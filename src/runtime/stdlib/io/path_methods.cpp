// The routes to the Path methods and class methods. Those that touch the
// file system check the "fs" capability on every call: Path objects reach
// scripts without the import (__file__, marshal, worker arguments), and a
// denial can be set after the import.

#include "runtime/stdlib/io/io_library.h"
#include "runtime/stdlib/io/path_call.h"

#include <fmt/format.h>

namespace tevo::stdlib::io {

namespace {

enum class Access : uint8_t { names, files };

Result<void> check_files_allowed(NativeCall& call) {
    return call.runtime.assert_capability(
        "fs", fmt::format("Path.{} is denied by runtime policy", call.name));
}

template <PathMethod Method, Access Touches>
Result<Value> path_entry(NativeCall& call) {
    if constexpr (Touches == Access::files)
        TRY(check_files_allowed(call));
    PathCall path_call(call);
    return Method(path_call);
}

template <NativeEntry Method, Access Touches>
Result<Value> class_entry(NativeCall& call) {
    if constexpr (Touches == Access::files)
        TRY(check_files_allowed(call));
    return Method(call);
}

constexpr Access N = Access::names;
constexpr Access F = Access::files;

constexpr NativeFunctionRow kPathMethods[] = {
    {"to_String", path_entry<path_to_string, N>},
    {"basename", path_entry<path_basename_method, N>},
    {"parent", path_entry<path_parent_method, N>},
    {"child", path_entry<path_child, N>},
    {"sibling", path_entry<path_sibling, N>},
    {"volume", path_entry<path_volume, N>},
    {"is_absolute", path_entry<path_is_absolute, N>},
    {"is_relative", path_entry<path_is_relative, N>},
    {"is_rootdir", path_entry<path_is_rootdir_method, N>},
    {"absolute", path_entry<path_absolute, F>},
    {"realpath", path_entry<path_realpath, F>},
    {"canonpath", path_entry<path_realpath, F>},
    {"subsumes", path_entry<path_subsumes, F>},
    {"exists", path_entry<path_exists, F>},
    {"is_file", path_entry<path_is_file, F>},
    {"is_dir", path_entry<path_is_dir, F>},
    {"size", path_entry<path_size, F>},
    {"size_human", path_entry<path_size_human, F>},
    {"stat", path_entry<path_stat, F>},
    {"lstat", path_entry<path_lstat, F>},
    {"slurp", path_entry<path_slurp, F>},
    {"slurp_utf8", path_entry<path_slurp_utf8, F>},
    {"slurp_async", path_entry<path_slurp_async, F>},
    {"slurp_utf8_async", path_entry<path_slurp_utf8_async, F>},
    {"lines", path_entry<path_lines, F>},
    {"lines_utf8", path_entry<path_lines_utf8, F>},
    {"lines_async", path_entry<path_lines_async, F>},
    {"lines_utf8_async", path_entry<path_lines_utf8_async, F>},
    {"next_line", path_entry<path_next_line, F>},
    {"each_line", path_entry<path_each_line, F>},
    {"spew", path_entry<path_spew, F>},
    {"spew_utf8", path_entry<path_spew_utf8, F>},
    {"spew_async", path_entry<path_spew_async, F>},
    {"spew_utf8_async", path_entry<path_spew_utf8_async, F>},
    {"append", path_entry<path_append, F>},
    {"append_utf8", path_entry<path_append_utf8, F>},
    {"append_async", path_entry<path_append_async, F>},
    {"append_utf8_async", path_entry<path_append_utf8_async, F>},
    {"touch", path_entry<path_touch, F>},
    {"touchpath", path_entry<path_touchpath, F>},
    {"children", path_entry<path_children, F>},
    {"iterator", path_entry<path_iterator, F>},
    {"mkdir", path_entry<path_mkdir, F>},
    {"mkdir_exclusive", path_entry<path_mkdir_exclusive, F>},
    {"remove", path_entry<path_remove, F>},
    {"remove_tree", path_entry<path_remove_tree, F>},
    {"move", path_entry<path_move, F>},
    {"copy", path_entry<path_copy, F>},
    {"chmod", path_entry<path_chmod, F>},
    // A temporary is removed also when files are denied.
    {"__demolish__", path_entry<path_demolish, N>},
};

constexpr NativeFunctionRow kPathClassMethods[] = {
    {"cwd", class_entry<path_cwd, F>},
    {"rootdir", class_entry<path_rootdir, N>},
    {"join", class_entry<path_join, N>},
    {"glob", class_entry<path_glob, F>},
    {"split", class_entry<path_split, N>},
    {"normalize", class_entry<path_normalize, N>},
    {"tempdir", class_entry<path_tempdir, F>},
    {"tempfile", class_entry<path_tempfile, F>},
};

} // namespace

NativeEntry find_path_method(std::string_view method) {
    return find_row(kPathMethods, method);
}

NativeEntry find_path_class_method(std::string_view method) {
    return find_row(kPathClassMethods, method);
}

} // namespace tevo::stdlib::io
