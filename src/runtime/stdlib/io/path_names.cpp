/*
 * Splits a path into a head, which is the root or a leading ".", and a body of names, and derives
 * everything else from the two. Each public function first calls head_of, then walks the body from
 * body_start with one shared loop, so all agree on which pieces count. Views handed out point into
 * the caller's path, which must outlive them; parents and normal forms are strings of their own.
 * There is no shared state.
 */
#include "runtime/stdlib/io/path_names.h"

namespace tevo::stdlib::io {

namespace {

// Where a path's root and leading "." end and its body begins.
struct PathHead {
    // At most one of the two flags is set; both stay false for "a/b" and for the empty path.
    bool root = false;
    bool current_dir = false;
    // For "./a" this is 1, the slash after the dot; the walk skips the empty piece found there.
    size_t body_start = 0;
};

PathHead head_of(std::string_view path) {
    PathHead head;
    if (path.starts_with('/')) {
        head.root = true;
        // Demanding "." alone or "./" keeps ".." and ".hidden" in the body.
        head.body_start = 1;
    } else if (path == "." || path.starts_with("./")) {
        head.current_dir = true;
        head.body_start = 1;
    }
    return head;
}

// Calls `visit(name, offset)` for every body component ("." dropped).
template <typename Visit>
void for_each_body_component(std::string_view path, size_t start, Visit visit) {
    size_t at = start;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view name = path.substr(at, end - at);
        // Repeated slashes give empty pieces. In "a//./b" the visits are "a" at 0 and "b" at 5.
        if (!name.empty() && name != ".")
            visit(name, at);
        // After the last piece this is one past the size, which ends the loop.
        at = end + 1;
    }
}

struct LastComponent {
    std::string_view name;
    // Stays npos when the body holds no component, which is how callers recognize a bare head.
    size_t offset = std::string_view::npos;
};

LastComponent last_body_component(std::string_view path, const PathHead& head) {
    LastComponent last;
    for_each_body_component(path, head.body_start, [&](std::string_view name, size_t offset) {
        last = {name, offset};
    });
    return last;
}

} // namespace

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    PathHead head = head_of(path);
    if (head.root)
        components.push_back("/");
    else if (head.current_dir)
        components.push_back(".");
    for_each_body_component(path, head.body_start,
                            [&](std::string_view name, size_t) { components.push_back(name); });
    return components;
}

std::string_view path_basename(std::string_view path) {
    LastComponent last = last_body_component(path, head_of(path));
    return last.name == ".." ? std::string_view() : last.name;
}

std::string path_parent(std::string_view path) {
    PathHead head = head_of(path);
    LastComponent last = last_body_component(path, head);
    // With no component left, "/" gives "/", "." gives the empty path and the empty path gives
    // ".".
    if (last.offset == std::string_view::npos) {
        if (head.root)
            return "/";
        return head.current_dir ? "" : ".";
    }
    // What precedes the final component, less trailing separators and "."
    // entries, never cutting into the root or the leading ".".
    std::string_view rest = path.substr(0, last.offset);
    // For "a/./b" the rest "a/./" shrinks to "a/.", "a/" and then "a". For "/b" it is "/" already,
    // and the bound of 1 keeps the root.
    while (rest.size() > head.body_start) {
        if (rest.ends_with('/') || rest.ends_with("/."))
            rest.remove_suffix(1);
        else
            break;
    }
    return std::string(rest);
}

bool path_is_rootdir(std::string_view path) {
    PathHead head = head_of(path);
    return !head.current_dir && last_body_component(path, head).offset == std::string_view::npos;
}

std::string normalize_path(std::string_view path) {
    PathHead head = head_of(path);
    std::vector<std::string_view> names;
    // A ".." that finds no name to remove is dropped under a root and kept otherwise: "/../b"
    // becomes "/b", while "a/../../b" becomes "../b". A leading "." is lost, and "a/.." gives the
    // empty path.
    for_each_body_component(path, head.body_start, [&](std::string_view name, size_t) {
        if (name != "..")
            names.push_back(name);
        else if (!names.empty() && names.back() != "..")
            names.pop_back();
        else if (!head.root)
            names.push_back(name);
    });
    std::string normal = head.root ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            normal.push_back('/');
        normal.append(names[i]);
    }
    return normal;
}

} // namespace tevo::stdlib::io
