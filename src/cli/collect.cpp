/*
 * Walks directories for files with wanted extensions, and orders path lists by component. The walk
 * appends paths in the order the system lists them, so a caller that wants a fixed order sorts
 * afterwards. Sorting and dropping duplicates share one comparison, which reads two paths piece by
 * piece without building normalised copies. It works on the text alone: links and ".." are not
 * resolved.
 */
#include "cli/collect.h"

#include "common/error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

namespace tevo::cli {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The match is exact, case included, and a name without an extension never matches, even if the
// list holds "".
bool has_extension(std::string_view name, std::initializer_list<std::string_view> extensions) {
    std::string_view extension = file_extension(name);
    return !extension.empty() &&
           std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// One component of a path with its kind, in the order kinds sort.
struct Component {
    // The order of the enumerators is the sort order: compare_paths compares kinds as numbers, so
    // ".." comes before a plain name such as "-x", although "-" is the smaller byte.
    enum Kind : uint8_t { Root, Current, Parent, Normal };
    Kind kind;
    std::string_view text;

    auto operator<=>(const Component&) const = default;
};

// The components: a root "/" first when the path starts with one, a
// leading "." only as the first component, and no empty ones.
class Components {
public:
    explicit Components(std::string_view path) : m_rest(path) {
        if (!m_rest.empty() && m_rest.front() == '/') {
            m_pending_root = true;
            m_rest.remove_prefix(1);
        }
    }

    // Gives the next component, or false at the end. "/a//./b/" yields "/", "a", "b", while "./a"
    // yields "." and "a". The text points into the caller's path, which must outlive it.
    bool next(Component& out) {
        if (m_pending_root) {
            m_pending_root = false;
            // After a root nothing counts as first, so "/./a" equals "/a".
            m_first = false;
            out = {Component::Root, "/"};
            return true;
        }
        while (!m_rest.empty()) {
            size_t slash = m_rest.find('/');
            std::string_view text = m_rest.substr(0, slash);
            m_rest.remove_prefix(slash == std::string_view::npos ? m_rest.size() : slash + 1);
            bool first = m_first;
            m_first = false;
            if (text.empty())
                continue;
            if (text == ".") {
                if (!first)
                    continue;
                out = {Component::Current, text};
                return true;
            }
            out = {text == ".." ? Component::Parent : Component::Normal, text};
            return true;
        }
        return false;
    }

private:
    std::string_view m_rest;
    bool m_pending_root = false;
    bool m_first = true;
};

} // namespace

std::string_view file_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

int compare_paths(std::string_view a, std::string_view b) {
    Components left(a);
    Components right(b);
    for (;;) {
        Component x;
        Component y;
        bool has_x = left.next(x);
        bool has_y = right.next(y);
        // The path that runs out first sorts first, so "a" comes before "a/b"; both running out
        // together means equal.
        if (!has_x || !has_y)
            return has_x ? 1 : has_y ? -1 : 0;
        if (x.kind != y.kind)
            return x.kind < y.kind ? -1 : 1;
        if (int c = x.text.compare(y.text); c != 0)
            return c < 0 ? -1 : 1;
    }
}

void sort_and_dedupe(std::vector<std::string>& paths) {
    // A stable sort keeps equal paths in the order given, and unique keeps the first of each run,
    // so the spelling given first survives.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return compare_paths(a, b) < 0;
    });
    auto last =
        std::unique(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return compare_paths(a, b) == 0;
        });
    paths.erase(last, paths.end());
}

Result<void> collect_dir(const std::string& directory,
                         std::initializer_list<std::string_view> extensions,
                         std::vector<std::string>& out) {
    // Closes the listing on every way out. It stays open during the recursion below, so each level
    // of nesting holds one descriptor.
    std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
    if (!listing)
        return TevoCoreError::cli(
            fmt::format("failed to read directory {}: {}", directory, os_error_text(errno)));
    std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        dirent* entry = readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                return TevoCoreError::cli(fmt::format("failed to read directory entry in {}: {}",
                                                      directory, os_error_text(errno)));
            return {};
        }
        std::string_view name = entry->d_name;
        // Following these two would make the walk recurse without end.
        if (name == "." || name == "..")
            continue;
        std::string path = prefix + std::string(name);
        struct stat metadata;
        // Describes a link itself, not its target, so a link matches neither branch below and
        // cannot lead the walk into a cycle.
        if (fstatat(dirfd(listing.get()), entry->d_name, &metadata, AT_SYMLINK_NOFOLLOW) != 0)
            return TevoCoreError::cli(
                fmt::format("failed to stat {}: {}", path, os_error_text(errno)));
        if (S_ISREG(metadata.st_mode)) {
            if (has_extension(name, extensions))
                out.push_back(std::move(path));
        } else if (S_ISDIR(metadata.st_mode)) {
            TRY(collect_dir(path, extensions, out));
        }
    }
}

} // namespace tevo::cli
