// The class side of Path: its constructor and its class methods.

#include "common/utf8.h"
#include "runtime/stdlib/io/file_tree.h"
#include "runtime/stdlib/io/io_library.h"
#include "runtime/stdlib/io/path_call.h"
#include "runtime/stdlib/io/path_names.h"
#include "runtime/stdlib/io/temporaries.h"

namespace tevo::stdlib::io {

// Without arguments the Path holds the empty path. More than one positional argument is an error,
// found before any value is converted.
Result<Value> construct_path(NativeCall& call) {
    Positional& positional = call.positional();
    if (positional.size() > 1)
        return TevoCoreError::runtime(
            "constructor for 'Path' accepts at most one positional argument");
    std::string path = positional.empty() ? std::string() : path_buf_from_value(positional[0]);
    // Runs after the positional value is taken, so a named `path` replaces it, and the last one
    // wins if several come. Other names are passed over here.
    for (const NamedArgument& named : call.named())
        if (named.name == "path")
            path = path_buf_from_value(named.value);
    return path_value(call.runtime, std::move(path));
}

Result<Value> path_cwd(NativeCall& call) {
    return path_value(call.runtime, platform::cwd_path());
}

Result<Value> path_rootdir(NativeCall& call) {
    return path_value(call.runtime, "/");
}

// An argument that is not an Array gives a Path of the empty path, not an error. Items are
// rendered and joined in order, and the first failing render ends the call.
Result<Value> path_join(NativeCall& call) {
    TRY(expect_count(call, 1));
    const Value& parts = call.positional()[0];
    std::string path;
    if (parts.is(Kind::Array) || parts.is(Kind::ReadOnlyArray)) {
        // A copy: rendering may run script code that changes the Array.
        ArrayItems items = array_items(parts);
        for (const Value& item : items)
            path = platform::join_paths(path, TRY(call.runtime.render_value(item)));
    }
    return path_value(call.runtime, std::move(path));
}

Result<Value> path_glob(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime("glob() expects one or two arguments");
    std::string pattern = TRY(call.runtime.render_value(arguments[0]));
    // The directory part is taken literally; only the name may hold "*".
    size_t slash = pattern.rfind('/');
    std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash);
    if (slash == 0)
        directory = "/";
    // A view into `pattern`, which must stay alive and unchanged until matching is done.
    std::string_view name_pattern = slash == std::string::npos
                                        ? std::string_view(pattern)
                                        : std::string_view(pattern).substr(slash + 1);
    // The first star is the wildcard; a later one is compared literally as part of the ending.
    size_t star = name_pattern.find('*');
    auto matches = [&](std::string_view name) {
        if (name_pattern == "*")
            return true;
        if (star == std::string_view::npos)
            return name == name_pattern;
        return name.starts_with(name_pattern.substr(0, star)) &&
               name.ends_with(name_pattern.substr(star + 1));
    };
    std::vector<Value> found;
    // When no listing comes back the result is an empty Array. Names are matched in display form,
    // but the Path is built from the name's own bytes, and from the directory as written, not as
    // resolved.
    if (std::optional<std::vector<std::string>> names =
            list_directory(platform::resolve_fs_path(directory)))
        for (const std::string& name : *names)
            if (matches(platform::display_path(name)))
                found.push_back(path_value(call.runtime, platform::join_paths(directory, name)));
    return make_array(Kind::Array, std::move(found));
}

Result<Value> path_split(NativeCall& call) {
    TRY(expect_count(call, 1));
    // The components are views into this string, so it has to outlive the loop. "/usr//lib" gives
    // "/", "usr" and "lib".
    std::string path = path_buf_from_value(call.positional()[0]);
    std::vector<Value> parts;
    for (std::string_view component : path_components(path))
        parts.push_back(Value::string(platform::display_path(component)));
    return make_array(Kind::Array, std::move(parts));
}

Result<Value> path_normalize(NativeCall& call) {
    TRY(expect_count(call, 1));
    return path_value(call.runtime, normalize_path(path_buf_from_value(call.positional()[0])));
}

Result<Value> path_tempdir(NativeCall& call) {
    // Checked first, so that a call with arguments creates no temporary.
    TRY(expect_count(call, 0));
    return make_temporary(call.runtime, TemporaryKind::dir);
}

Result<Value> path_tempfile(NativeCall& call) {
    TRY(expect_count(call, 0));
    return make_temporary(call.runtime, TemporaryKind::file);
}

} // namespace tevo::stdlib::io
