// The rows of the Path methods and class methods. Those that touch the
// file system check the "fs" capability on every call: Path objects reach
// scripts without the import (__file__, marshal, worker arguments), and a
// denial can be set after the import.

#include "runtime/stdlib/io/io_library.h"
#include "runtime/stdlib/io/path_call.h"

#include <fmt/format.h>

namespace tevo::stdlib::io {

namespace {

// Whether a method works on path text alone or needs the "fs" capability. The entry templates
// below turn this into a check or into none.
enum class Access : uint8_t { names, files };

// The message carries the name the script called, so two rows that share one function are still
// told apart when denied.
Result<void> check_files_allowed(NativeCall& call) {
    return call.runtime.assert_capability(
        Capability::fs, fmt::format("Path.{} is denied by runtime policy", call.name));
}

// Adapts a PathMethod to the plain function a row holds. Both choices are template arguments, so
// each pairing becomes a function of its own and a names-only method has no check compiled in. The
// check comes before the PathCall is built, so a denied call ends before the stored path is read.
// The PathCall refers to `call` and lasts for this one call, and with it the resolved path it
// remembers.
template <PathMethod Method, Access Touches>
Result<Value> path_entry(NativeCall& call) {
    if constexpr (Touches == Access::files)
        TRY(check_files_allowed(call));
    PathCall path_call(call);
    return Method(path_call);
}

// The same for class methods, which take the NativeCall itself: PathCall's constructor
// dereferences the receiver, and these methods work without one.
template <NativeEntry Method, Access Touches>
Result<Value> class_entry(NativeCall& call) {
    if constexpr (Touches == Access::files)
        TRY(check_files_allowed(call));
    return Method(call);
}

// Short names that keep each row of the tables on one line.
constexpr Access N = Access::names;
constexpr Access F = Access::files;

// Named arguments are ignored, as they always were by these methods.
constexpr NamedArguments P = kPassed;
// For rows that turn named arguments away. A row that carries a datum must fill this column too,
// because the datum comes after it.
constexpr NamedArguments R = NamedArguments::Refused;

// The access column is what brings in the capability check, so a new method that reaches the file
// system must be marked F here. That holds for less obvious ones as well: absolute and subsumes
// ask the system for canonical paths. The write rows share path_write and path_write_async, and
// the FileWrite datum tells them apart, so each name has to be paired with its own value. realpath
// and canonpath are two names for one function.
constexpr MethodRow kPathMethods[] = {
    {"to_String", path_entry<path_to_string, N>, P},
    {"basename", path_entry<path_basename_method, N>, P},
    {"parent", path_entry<path_parent_method, N>, P},
    {"child", path_entry<path_child, N>, P},
    {"sibling", path_entry<path_sibling, N>, P},
    {"volume", path_entry<path_volume, N>, P},
    {"is_absolute", path_entry<path_is_absolute, N>, P},
    {"is_relative", path_entry<path_is_relative, N>, P},
    {"is_rootdir", path_entry<path_is_rootdir_method, N>, P},
    {"absolute", path_entry<path_absolute, F>, P},
    {"realpath", path_entry<path_realpath, F>, P},
    {"canonpath", path_entry<path_realpath, F>, P},
    {"subsumes", path_entry<path_subsumes, F>, P},
    {"exists", path_entry<path_exists, F>, P},
    {"is_file", path_entry<path_is_file, F>, P},
    {"is_dir", path_entry<path_is_dir, F>, P},
    {"size", path_entry<path_size, F>, P},
    {"size_human", path_entry<path_size_human, F>, P},
    {"stat", path_entry<path_stat, F>, P},
    {"lstat", path_entry<path_lstat, F>, P},
    {"slurp", path_entry<path_slurp, F>, P},
    {"slurp_utf8", path_entry<path_slurp_utf8, F>},
    {"slurp_async", path_entry<path_slurp_async, F>, P},
    {"slurp_utf8_async", path_entry<path_slurp_utf8_async, F>},
    {"lines", path_entry<path_lines, F>, P},
    {"lines_utf8", path_entry<path_lines_utf8, F>},
    {"lines_async", path_entry<path_lines_async, F>, P},
    {"lines_utf8_async", path_entry<path_lines_utf8_async, F>},
    {"next_line", path_entry<path_next_line, F>, P},
    {"each_line", path_entry<path_each_line, F>, P},
    {"spew", path_entry<path_write, F>, P, kSpew},
    {"spew_utf8", path_entry<path_write, F>, R, kSpewUtf8},
    {"spew_async", path_entry<path_write_async, F>, P, kSpew},
    {"spew_utf8_async", path_entry<path_write_async, F>, R, kSpewUtf8},
    {"append", path_entry<path_write, F>, P, kAppend},
    {"append_utf8", path_entry<path_write, F>, R, kAppendUtf8},
    {"append_async", path_entry<path_write_async, F>, P, kAppend},
    {"append_utf8_async", path_entry<path_write_async, F>, R, kAppendUtf8},
    {"touch", path_entry<path_touch, F>, P},
    {"touchpath", path_entry<path_touchpath, F>, P},
    {"children", path_entry<path_children, F>, P},
    {"iterator", path_entry<path_iterator, F>, P},
    {"mkdir", path_entry<path_mkdir, F>, P},
    {"mkdir_exclusive", path_entry<path_mkdir_exclusive, F>, P},
    {"remove", path_entry<path_remove, F>, P},
    {"remove_tree", path_entry<path_remove_tree, F>, P},
    {"move", path_entry<path_move, F>, P},
    {"copy", path_entry<path_copy, F>, P},
    {"chmod", path_entry<path_chmod, F>, P},
    // A temporary is removed also when files are denied.
    {"__demolish__", path_entry<path_demolish, N>, P},
};

// rootdir, join, split and normalize compute on text and stay usable when files are denied. cwd
// asks the system, glob lists a directory and the temporaries are created on disk, so these four
// are checked.
constexpr MethodRow kPathClassMethods[] = {
    {"cwd", class_entry<path_cwd, F>},         {"rootdir", class_entry<path_rootdir, N>},
    {"join", class_entry<path_join, N>},       {"glob", class_entry<path_glob, F>},
    {"split", class_entry<path_split, N>},     {"normalize", class_entry<path_normalize, N>},
    {"tempdir", class_entry<path_tempdir, F>}, {"tempfile", class_entry<path_tempfile, F>},
};

} // namespace

// The span views an array of static storage, so it stays valid after the return; import_paths()
// keeps it in a static table of its own.
std::span<const MethodRow> path_methods() {
    return kPathMethods;
}

std::span<const MethodRow> path_class_methods() {
    return kPathClassMethods;
}

} // namespace tevo::stdlib::io
