// File and directory names for completion functions: the entries of one
// directory whose names start with the last component of a prefix.

#include "common/utf8.h"
#include "runtime/stdlib/tui/terminal_environment.h"
#include "runtime/stdlib/tui/tui_library.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tevo::stdlib::tui {

namespace {

bool ends_with_separator(std::string_view text) {
    return text.ends_with('/') || text.ends_with('\\');
}

// Where to look and what to match: `directory` goes to opendir, and `name_prefix` is compared with
// the start of each entry's name.
struct SplitPrefix {
    std::string directory;
    std::string name_prefix;
};

// "a/b" lists "a" for names starting with "b"; "a/" lists "a" whole; a
// last component "." or ".." is no name, so the whole prefix must match.
SplitPrefix split_prefix(std::string_view prefix) {
    if (!prefix.empty() && ends_with_separator(prefix))
        return {std::string(prefix), ""};
    size_t slash = prefix.rfind('/');
    std::string_view name = slash == std::string_view::npos ? prefix : prefix.substr(slash + 1);
    std::string_view parent = slash == std::string_view::npos ? "" : prefix.substr(0, slash);
    // Doubled slashes collapse, but a lone one stays as the root: "a//b" lists "a", while "//b"
    // lists "/".
    while (parent.size() > 1 && parent.ends_with('/'))
        parent.remove_suffix(1);
    // "/et" has its slash at 0 and lists "/"; "ma" has none and lists ".".
    if (parent.empty())
        parent = slash == 0 ? "/" : ".";
    // An empty prefix falls back to itself and matches every name. "a/.." stays whole as the name
    // to match, and no entry starts with it, since entry names hold no slash.
    bool normal_name = !name.empty() && name != "." && name != "..";
    return {std::string(parent), std::string(normal_name ? name : prefix)};
}

std::string candidate_text(std::string_view base, std::string_view name) {
    if (base.empty())
        return std::string(name);
    std::string text(base);
    // A base that already ends in a separator gets no second one: "/" and "etc" give "/etc".
    if (!ends_with_separator(base))
        text += '/';
    text += name;
    return text;
}

// The entry's own type: a symbolic link to a directory is not one.
bool entry_is_directory(DIR* directory, const dirent& entry) {
    // Some file systems leave the type unknown; only then is the entry looked up, without
    // following links so that both ways agree. A failed lookup counts as no directory.
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status;
    if (::fstatat(::dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(status.st_mode);
}

std::vector<std::string> path_completions(std::string_view prefix, bool directories_only) {
    SplitPrefix split = split_prefix(prefix);
    // The current directory is left out of the candidates, so "ma" completes to "main.cpp" and not
    // "./main.cpp".
    std::string base = split.directory == "." ? std::string() : split.directory;
    std::vector<std::string> candidates;
    // A directory that cannot be opened yields no candidates, not an error.
    DIR* directory = ::opendir(split.directory.c_str());
    if (!directory)
        return candidates;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..")
            continue;
        // A name that is not valid UTF-8 is matched and offered in its lossy form; the type check
        // below still uses the raw entry.
        std::string name =
            utf8::is_valid(raw) ? std::string(raw) : utf8::encode(utf8::decode_lossy(raw));
        if (!name.starts_with(split.name_prefix))
            continue;
        bool is_directory = entry_is_directory(directory, *entry);
        if (directories_only && !is_directory)
            continue;
        std::string text = candidate_text(base, name);
        // With the slash in place, the candidate used as the next prefix lists that directory
        // whole.
        if (is_directory)
            text += '/';
        candidates.push_back(std::move(text));
    }
    ::closedir(directory);
    // readdir promises no order. The sort is by bytes and sees the added slash, so "lib.c" comes
    // before "lib/".
    std::stable_sort(candidates.begin(), candidates.end());
    return candidates;
}

Result<Value> completions(NativeRuntime& runtime, const Value& prefix, bool directories_only) {
    // A runtime denied the file system gets an empty array instead of an error, before the prefix
    // is even rendered.
    if (runtime.is_denied(Capability::fs))
        return make_array(Kind::Array, {});
    std::string text = TRY(text_or_empty(runtime, prefix));
    std::vector<Value> items;
    for (std::string& candidate : path_completions(text, directories_only))
        items.push_back(Value::string(std::move(candidate)));
    return make_array(Kind::Array, std::move(items));
}

} // namespace

Result<Value> filename_completions(NativeRuntime& runtime, Positional& arguments) {
    return completions(runtime, arguments[0], false);
}

Result<Value> directory_completions(NativeRuntime& runtime, Positional& arguments) {
    return completions(runtime, arguments[0], true);
}

} // namespace tevo::stdlib::tui
