// Path methods that compute names from the stored path, and those that
// ask the file system about the resolved path without changing anything.

#include "common/utf8.h"
#include "runtime/stdlib/io/path_call.h"
#include "runtime/stdlib/io/path_names.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace tevo::stdlib::io {

// Puts the called method's own name into the error.
Result<void> PathCall::require_arity(size_t count) {
    return expect_count(method(), arguments().size(), count);
}

namespace {

// Path bytes become a script String in display form, since they need not be valid UTF-8.
Value text_value(std::string_view bytes) {
    return Value::string(platform::display_path(bytes));
}

// The resolved path's canonical form, or nothing when the system cannot
// give one (a missing file).
std::optional<std::string> canonical_path(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so it must go back through
    // free. The text is copied out before the pointer releases it.
    std::unique_ptr<char, decltype(&std::free)> canonical(realpath(path.c_str(), nullptr),
                                                          &std::free);
    if (!canonical)
        return std::nullopt;
    return std::string(canonical.get());
}

bool stat_following(PathCall& call, struct stat& status) {
    return stat(call.resolved().c_str(), &status) == 0;
}

// The checks and warning of a query, then its status record (nothing
// when it cannot be read).
Result<std::optional<struct stat>> queried_status(PathCall& call) {
    // The argument count is checked before the warning, and both before the file system is asked,
    // so a wrong call has no other effect.
    TRY(call.require_arity(0));
    TRY(call.warn());
    struct stat status {};
    // Every failure of stat ends here as an empty status, not as an error, so a missing file and
    // an unreachable one look alike to the callers. A link whose target is gone also counts as
    // missing, because stat follows it.
    if (!stat_following(call, status))
        return std::optional<struct stat>();
    return std::optional<struct stat>(status);
}

// Shared by child and sibling, which differ in the base: for "a/b" child joins onto "a/b" and
// sibling onto its parent "a". An error from rendering the name ends the call.
Result<Value> joined_onto(PathCall& call, std::string base) {
    TRY(call.require_arity(1));
    std::string name = TRY(call.runtime().render_value(call.arguments()[0]));
    return path_value(call.runtime(), platform::join_paths(base, name));
}

// Sizes below 1024 are exact bytes, so 1023 gives "1023B"; larger ones get one decimal, so 1536
// gives "1.5KiB".
std::string size_text(uint64_t size) {
    if (size < 1024)
        return std::to_string(size) + "B";
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double scaled = static_cast<double>(size) / 1024;
    size_t unit = 0;
    // The second condition stops at the last unit, so a size of 2048 TiB is printed as "2048.0TiB"
    // and the index stays within kUnits.
    while (scaled >= 1024 && unit + 1 < std::size(kUnits)) {
        scaled /= 1024;
        ++unit;
    }
    // Ample room: the largest 64-bit size scales to 16777216.0 TiB. to_chars ignores the locale,
    // so the decimal mark is a point everywhere.
    char buffer[64];
    auto written =
        std::to_chars(buffer, buffer + sizeof buffer, scaled, std::chars_format::fixed, 1);
    // to_chars writes no terminating zero, so the end pointer marks where the text stops.
    return std::string(buffer, written.ptr) + kUnits[unit];
}

// Unlike the queries built on queried_status, a failure here is an IOError with the system's text,
// because a script asking for the record has no neutral value to receive.
Result<Value> status_method(PathCall& call, bool follow_links) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    struct stat status {};
    int done = follow_links ? stat(call.resolved().c_str(), &status)
                            : lstat(call.resolved().c_str(), &status);
    if (done != 0)
        return TevoCoreError::runtime("IOError: " + os_error_text(errno));
    return stat_dict(status);
}

} // namespace

Result<Value> path_to_string(PathCall& call) {
    return text_value(call.stored());
}

Result<Value> path_basename_method(PathCall& call) {
    TRY(call.require_arity(0));
    return text_value(path_basename(call.stored()));
}

Result<Value> path_parent_method(PathCall& call) {
    TRY(call.require_arity(0));
    return path_value(call.runtime(), path_parent(call.stored()));
}

Result<Value> path_child(PathCall& call) {
    return joined_onto(call, call.stored());
}

Result<Value> path_sibling(PathCall& call) {
    return joined_onto(call, path_parent(call.stored()));
}

// POSIX paths have no volume part, so the answer is the empty String for every path.
Result<Value> path_volume(PathCall& call) {
    TRY(call.require_arity(0));
    return Value::string("");
}

Result<Value> path_is_absolute(PathCall& call) {
    TRY(call.require_arity(0));
    // Looks at the path as stored; the resolved one would no longer show whether it was relative.
    return Value::boolean(call.stored().starts_with('/'));
}

Result<Value> path_is_relative(PathCall& call) {
    TRY(call.require_arity(0));
    return Value::boolean(!call.stored().starts_with('/'));
}

Result<Value> path_is_rootdir_method(PathCall& call) {
    TRY(call.require_arity(0));
    return Value::boolean(path_is_rootdir(call.stored()));
}

Result<Value> path_absolute(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    // The canonical form needs an existing file. For a missing one the resolved path is returned,
    // so the method still gives an answer.
    return path_value(call.runtime(), canonical_path(call.resolved()).value_or(call.resolved()));
}

Result<Value> path_realpath(PathCall& call) {
    TRY(call.require_arity(0));
    return path_value(call.runtime(), canonical_path(call.resolved()).value_or(call.resolved()));
}

// Both sides are made canonical where possible, so links and ".." do not hide that one path lies
// within the other. Components are compared, not characters: "/usr" subsumes "/usr/lib" but not
// "/usrlocal". A path subsumes itself.
Result<Value> path_subsumes(PathCall& call) {
    TRY(call.require_arity(1));
    std::string other = platform::resolve_fs_path(path_buf_from_value(call.arguments()[0]));
    std::string self = canonical_path(call.resolved()).value_or(call.resolved());
    other = canonical_path(other).value_or(other);
    // These are views into `self` and `other`, which must not change from here on.
    std::vector<std::string_view> outer = path_components(self);
    std::vector<std::string_view> inner = path_components(other);
    // The size test has to come first: std::equal takes its length from `outer` and would
    // otherwise read past the end of a shorter `inner`.
    return Value::boolean(inner.size() >= outer.size() &&
                          std::equal(outer.begin(), outer.end(), inner.begin()));
}

Result<Value> path_exists(PathCall& call) {
    return Value::boolean(TRY(queried_status(call)).has_value());
}

Result<Value> path_is_file(PathCall& call) {
    std::optional<struct stat> status = TRY(queried_status(call));
    // The status is that of a link's target, so a link to a regular file counts as a file.
    return Value::boolean(status && S_ISREG(status->st_mode));
}

Result<Value> path_is_dir(PathCall& call) {
    std::optional<struct stat> status = TRY(queried_status(call));
    return Value::boolean(status && S_ISDIR(status->st_mode));
}

Result<Value> path_size(PathCall& call) {
    std::optional<struct stat> status = TRY(queried_status(call));
    // A file that cannot be queried reports 0, the same as an empty one; exists() tells the two
    // apart.
    return Value::number(status ? static_cast<double>(static_cast<uint64_t>(status->st_size)) : 0);
}

Result<Value> path_size_human(PathCall& call) {
    std::optional<struct stat> status = TRY(queried_status(call));
    return Value::string(status ? size_text(static_cast<uint64_t>(status->st_size)) : "0B");
}

// For a link this describes the target, and fails if the target is gone.
Result<Value> path_stat(PathCall& call) {
    return status_method(call, true);
}

// For a link this describes the link itself, so it works even when the target is gone.
Result<Value> path_lstat(PathCall& call) {
    return status_method(call, false);
}

} // namespace tevo::stdlib::io
