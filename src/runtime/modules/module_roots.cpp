/*
 * Works out the directories in which module files are looked for. Candidates are gathered in order
 * of precedence, relative ones from the caller or the environment are anchored at the current
 * directory, and later duplicates are dropped, so a directory's first mention decides its rank.
 * Some sources are added only if the directory exists, while explicit roots and TEVOLIB entries
 * are kept unchecked. Filesystem queries take error codes, so a failed query does not throw.
 */
#include "runtime/modules/module_roots.h"

#include "common/process_environment.h"
#include "common/program_path.h"

#include <optional>
#include <system_error>

namespace tevo {

namespace fs = std::filesystem;

namespace {

bool existing_directory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path current_directory() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    // With ".", relative roots still resolve against the process's directory when its name cannot
    // be obtained.
    return error ? fs::path(".") : cwd;
}

// An empty entry names the base directory itself, not "base/".
fs::path anchored(const fs::path& base, const fs::path& path) {
    if (path.empty())
        return base;
    return path.is_absolute() ? path : base / path;
}

// Equal component by component, so "a/./b" and "a/b/" name one root.
bool same_root(const fs::path& a, const fs::path& b) {
    // A trailing slash gives an empty last component, which is dropped along with ".". Nothing is
    // resolved on disk: ".." stays a component, so "a/b/.." and "a" count as different roots.
    auto components = [](const fs::path& p) {
        std::vector<fs::path> parts;
        for (const fs::path& part : p)
            if (!part.empty() && part != ".")
                parts.push_back(part);
        return parts;
    };
    return components(a) == components(b);
}

std::optional<fs::path> installed_library_dir() {
    std::error_code error;
    fs::path executable = running_program_path(error);
    if (error || !executable.has_parent_path())
        return std::nullopt;
    fs::path dir = executable.parent_path();
    // "/opt/x/bin/app" gives "/opt/x/share/tevo-core/modules", while "/opt/x/app", with no "bin"
    // to step out of, gives the same directory. The result itself is not checked for existence.
    if (dir.filename() == "bin") {
        dir = dir.parent_path();
        if (!fs::exists(dir, error))
            return std::nullopt;
    }
    return dir / "share" / "tevo-core" / "modules";
}

} // namespace

std::vector<fs::path> source_checkout_module_dirs(const fs::path& start) {
    // Climbs from start and stops at the first level that has any of the four directories,
    // returning all those found there in the listed order. From "/a/b/c" with only "/a/modules"
    // present, two levels give nothing and the third returns that one.
    for (fs::path dir = start;; dir = dir.parent_path()) {
        std::vector<fs::path> found;
        for (fs::path candidate : {dir / "modules", dir / "languagetests" / "lang" / "modules",
                                   dir / "stdlib" / "modules", dir / "stdlib" / "test-modules"})
            if (existing_directory(candidate))
                found.push_back(std::move(candidate));
        // The climb ends at "/" and, for a relative start, at the empty path, as neither has a
        // relative part. The result is then empty if that level has no match either.
        if (!found.empty() || !dir.has_relative_path() || dir.parent_path() == dir)
            return found;
    }
}

std::vector<fs::path> module_search_roots(const std::vector<fs::path>& explicit_roots) {
    const fs::path base = current_directory();
    std::vector<fs::path> roots;
    for (const fs::path& root : explicit_roots)
        roots.push_back(anchored(base, root));
    for (fs::path& dir : source_checkout_module_dirs(base))
        roots.push_back(std::move(dir));
    if (std::optional<std::string> tevolib = process_environment::get("TEVOLIB")) {
        std::string_view list = *tevolib;
        // "a::b" adds "a" under the base, then the base itself for the empty entry, then "b" under
        // the base. The last entry has no colon, so substr takes the rest and the loop ends.
        for (;;) {
            size_t colon = list.find(':');
            roots.push_back(anchored(base, fs::path(std::string(list.substr(0, colon)))));
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    }
    if (std::optional<std::string> home = process_environment::get("HOME")) {
        fs::path user_modules = fs::path(*home) / ".tevo" / "modules";
        if (existing_directory(user_modules))
            roots.push_back(std::move(user_modules));
    }
    if (existing_directory("/var/lib/tevo/modules"))
        roots.emplace_back("/var/lib/tevo/modules");
    std::optional<std::string> stdlib = process_environment::get("TEVO_STDLIB");
    // An empty TEVO_STDLIB counts as unset, unlike an empty TEVOLIB entry. A value replaces the
    // installed directory rather than adding to it, and is not checked for existence.
    if (stdlib && !stdlib->empty())
        roots.push_back(anchored(base, *stdlib));
    else if (std::optional<fs::path> installed = installed_library_dir())
        roots.push_back(std::move(*installed));

    // Keeps the first of equal roots and the order of the rest: "/w/a", "/w/b", "/w/./a" becomes
    // "/w/a", "/w/b".
    std::vector<fs::path> unique;
    for (fs::path& root : roots) {
        bool seen = false;
        for (const fs::path& kept : unique)
            seen = seen || same_root(kept, root);
        if (!seen)
            unique.push_back(std::move(root));
    }
    return unique;
}

} // namespace tevo
