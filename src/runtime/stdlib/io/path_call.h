#pragma once

// What every Path method shares: the call, the path as stored (the exact
// bytes the object was made from) and the path resolved against the
// current directory, worked out only by the methods that touch files.

#include "runtime/stdlib/io/paths.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <optional>
#include <string>

namespace tevo::stdlib::io {

class PathCall {
public:
    explicit PathCall(NativeCall& call)
        : m_call(call), m_stored(stored_path(*call.receiver, *call.state)) {}

    NativeRuntime& runtime() { return m_call.runtime; }
    std::string_view method() const { return m_call.name; }
    uint32_t datum() const { return m_call.datum; }
    Positional& arguments() { return m_call.positional(); }
    const Value& object() const { return *m_call.receiver; }
    const std::string& stored() const { return m_stored; }
    const std::string& resolved() {
        if (!m_resolved)
            m_resolved = platform::resolve_fs_path(m_stored);
        return *m_resolved;
    }

    // "{method}() expects {n} argument{s}" unless exactly `count` came.
    Result<void> require_arity(size_t count);
    // The blocking-operation warning under this method's name (or
    // `name`, for the asynchronous forms' twins).
    Result<void> warn() { return warn_blocking_path_operation(runtime(), method()); }

private:
    NativeCall& m_call;
    std::string m_stored;
    std::optional<std::string> m_resolved;
};

using PathMethod = Result<Value> (*)(PathCall& call);

// A new Path object of a path, without clean-up.
inline Value path_value(NativeRuntime& runtime, std::string path) {
    return path_object_with_cleanup(runtime, std::move(path), std::nullopt);
}

// The methods, by the files that hold them.
// Names and queries.
Result<Value> path_to_string(PathCall& call);
Result<Value> path_basename_method(PathCall& call);
Result<Value> path_parent_method(PathCall& call);
Result<Value> path_child(PathCall& call);
Result<Value> path_sibling(PathCall& call);
Result<Value> path_volume(PathCall& call);
Result<Value> path_is_absolute(PathCall& call);
Result<Value> path_is_relative(PathCall& call);
Result<Value> path_is_rootdir_method(PathCall& call);
Result<Value> path_absolute(PathCall& call);
Result<Value> path_realpath(PathCall& call);
Result<Value> path_subsumes(PathCall& call);
Result<Value> path_exists(PathCall& call);
Result<Value> path_is_file(PathCall& call);
Result<Value> path_is_dir(PathCall& call);
Result<Value> path_size(PathCall& call);
Result<Value> path_size_human(PathCall& call);
Result<Value> path_stat(PathCall& call);
Result<Value> path_lstat(PathCall& call);
// Reading.
Result<Value> path_slurp(PathCall& call);
Result<Value> path_slurp_utf8(PathCall& call);
Result<Value> path_lines(PathCall& call);
Result<Value> path_lines_utf8(PathCall& call);
Result<Value> path_next_line(PathCall& call);
Result<Value> path_each_line(PathCall& call);
Result<Value> path_slurp_async(PathCall& call);
Result<Value> path_slurp_utf8_async(PathCall& call);
Result<Value> path_lines_async(PathCall& call);
Result<Value> path_lines_utf8_async(PathCall& call);
// Writing.
// A whole-file write, now or in a task: which one is its row's datum.
enum FileWrite : uint32_t { kSpew, kSpewUtf8, kAppend, kAppendUtf8 };
Result<Value> path_write(PathCall& call);
Result<Value> path_write_async(PathCall& call);
Result<Value> path_touch(PathCall& call);
Result<Value> path_touchpath(PathCall& call);
// Directories and file management.
Result<Value> path_children(PathCall& call);
Result<Value> path_iterator(PathCall& call);
Result<Value> path_mkdir(PathCall& call);
Result<Value> path_mkdir_exclusive(PathCall& call);
Result<Value> path_remove(PathCall& call);
Result<Value> path_remove_tree(PathCall& call);
Result<Value> path_move(PathCall& call);
Result<Value> path_copy(PathCall& call);
Result<Value> path_chmod(PathCall& call);
Result<Value> path_demolish(PathCall& call);

// Class methods.
Result<Value> path_cwd(NativeCall& call);
Result<Value> path_rootdir(NativeCall& call);
Result<Value> path_join(NativeCall& call);
Result<Value> path_glob(NativeCall& call);
Result<Value> path_split(NativeCall& call);
Result<Value> path_normalize(NativeCall& call);
Result<Value> path_tempdir(NativeCall& call);
Result<Value> path_tempfile(NativeCall& call);

} // namespace tevo::stdlib::io
