// Path methods that list directories and change the file system:
// listings, creating and removing directories and trees, moving, copying,
// permission bits, and the removal of temporaries.

#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/io/file_tree.h"
#include "runtime/stdlib/io/path_call.h"
#include "runtime/stdlib/io/temporaries.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <cerrno>
#include <cmath>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::stdlib::io {

namespace {

// The directory is opened by its resolved path, but the children are joined onto the path as
// stored, so they keep the script's own spelling. A directory that cannot be opened gives an empty
// list, not an error.
Result<std::vector<Value>> listing(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    std::vector<Value> children;
    if (std::optional<std::vector<std::string>> names = list_directory(call.resolved())) {
        children.reserve(names->size());
        for (const std::string& name : *names)
            children.push_back(
                path_value(call.runtime(), platform::join_paths(call.stored(), name)));
    }
    return children;
}

// The destination argument, resolved.
Result<std::string> destination_of(PathCall& call, std::string& stored) {
    // Two spellings leave this function: `stored` receives the path as the script gave it, for the
    // result value, and the return value is the resolved one, for system calls.
    TRY(call.require_arity(1));
    stored = path_buf_from_value(call.arguments()[0]);
    TRY(call.warn());
    return platform::resolve_fs_path(stored);
}

} // namespace

Result<Value> path_children(PathCall& call) {
    return make_array(Kind::Array, TRY(listing(call)));
}

// The whole listing is read before the iterator exists, so entries made or removed during the loop
// do not change what it yields.
Result<Value> path_iterator(PathCall& call) {
    auto iterator = Ref<IteratorState>::make();
    iterator->items = TRY(listing(call));
    return Value::from(Kind::Iterator, std::move(iterator));
}

Result<Value> path_mkdir(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    // A directory that already exists also counts as success; any failure becomes false and its
    // error number is dropped.
    return Value::boolean(make_directories(call.resolved()) == 0);
}

Result<Value> path_mkdir_exclusive(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    // One mkdir call both tests and creates, so of several processes racing for the same name just
    // one gets true. Ancestors are not created: a missing parent ends in the error below.
    if (mkdir(call.resolved().c_str(), 0777) == 0)
        return Value::boolean(true);
    // EEXIST is reported for whatever holds the name, a file or link as well as a directory.
    if (errno == EEXIST)
        return Value::boolean(false);
    return TevoCoreError::runtime(fmt::format("IOError: mkdir_exclusive failed for {}: {}",
                                              platform::display_path(call.stored()),
                                              os_error_text(errno)));
}

Result<Value> path_remove(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    const char* path = call.resolved().c_str();
    // unlink takes files and links and fails on a directory; rmdir then gets its turn and removes
    // the directory only if it is empty.
    return Value::boolean(unlink(path) == 0 || rmdir(path) == 0);
}

Result<Value> path_remove_tree(PathCall& call) {
    TRY(call.require_arity(0));
    TRY(call.warn());
    return Value::boolean(remove_tree(call.resolved()) == 0);
}

Result<Value> path_move(PathCall& call) {
    std::string stored;
    std::string destination = TRY(destination_of(call, stored));
    // rename replaces an existing destination file in one step. It cannot cross file systems, and
    // there is no fallback to copying: that case is reported as an error.
    if (rename(call.resolved().c_str(), destination.c_str()) != 0)
        return io_path_error(destination, errno);
    return path_value(call.runtime(), std::move(stored));
}

Result<Value> path_copy(PathCall& call) {
    std::string stored;
    std::string destination = TRY(destination_of(call, stored));
    // Positive results are system error numbers; the negative ones stand for refusals that have no
    // error number and get a text of their own.
    switch (int error = copy_file(call.resolved(), destination)) {
    case 0: return path_value(call.runtime(), std::move(stored));
    case -1: return io_path_error(destination, "the source is not a regular file");
    case -2: return io_path_error(destination, "source and destination are the same file");
    default: return io_path_error(destination, error);
    }
}

Result<Value> path_chmod(PathCall& call) {
    if (call.arguments().size() != 1)
        return TevoCoreError::runtime("chmod() expects one argument");
    double number = TRY(call.runtime().value_to_number(call.arguments()[0]));
    // Casting a double outside the range of uint32_t is undefined, so the number is clamped first:
    // -1 and NaN leave 0, 420.7 becomes 420, which is octal 0644, and 1e10 becomes the maximum.
    uint32_t mode = 0;
    if (number >= 4294967295.0)
        mode = 4294967295u;
    else if (number > 0) // also false for NaN
        mode = static_cast<uint32_t>(number);
    TRY(call.warn());
    struct stat status {};
    // A path that cannot be examined, such as a missing file, gives 0 and not an error, the same
    // result as a refused chmod.
    if (stat(call.resolved().c_str(), &status) != 0)
        return Value::number(0);
    return Value::number(chmod(call.resolved().c_str(), static_cast<mode_t>(mode)) == 0 ? 1 : 0);
}

Result<Value> path_demolish(PathCall& call) {
    TRY(call.require_arity(0));
    // For a value of another kind there is nothing to remove and the call does nothing.
    if (call.object().is(Kind::Object))
        remove_marked_temporary(call.runtime(), call.object());
    return Value();
}

} // namespace tevo::stdlib::io
