/*
 * Lists, creates, removes and copies directories and files through POSIX calls, answering with
 * error numbers that the callers turn into script values. Tree removal opens the top directory
 * without following a link, empties it with a stack of open directories whose entries are
 * addressed relative to their parent's descriptor, and removes the top itself last. Copying checks
 * both ends first, fills a replacement file and commits it as the final step. No state outlives a
 * call, but errno does carry the cause of a failure, so it must be read before another call can
 * change it.
 */
#include "runtime/stdlib/io/file_tree.h"

#include "runtime/platform/file_io.h"
#include "runtime/platform/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo::stdlib::io {

namespace {

// Each byte is looked at only if the one before it was a dot, so short names are not read past
// their end. ".a" and "..." count as real names. Without this test the removal walk would follow
// ".." up and out of the tree.
bool is_dot_entry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// O_DIRECTORY and O_NOFOLLOW make opening a file or a link fail with ENOTDIR or ELOOP;
// remove_contents relies on these two errors to tell what it should unlink.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// An open directory stream, closed when the holder goes.
class DirectoryStream {
public:
    explicit DirectoryStream(DIR* dir) : m_dir(dir) {}
    // The source is emptied so that just one holder closes the stream. The vector in
    // remove_contents moves its levels whenever it grows.
    DirectoryStream(DirectoryStream&& other) noexcept : m_dir(other.m_dir) {
        other.m_dir = nullptr;
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    ~DirectoryStream() {
        if (m_dir)
            closedir(m_dir);
    }
    DIR* get() const { return m_dir; }
    // The descriptor belongs to the stream and goes with it; callers must not close it.
    int fd() const { return dirfd(m_dir); }

private:
    DIR* m_dir;
};

// A directory held open by descriptor (no link followed), as a stream.
std::optional<DirectoryStream> open_directory_at(int parent, const char* name, int& error) {
    int fd = openat(parent, name, kDirectoryFlags);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    // On success the stream owns the descriptor. On failure it is still ours to close, and errno
    // is saved first because close may change it.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        error = errno;
        close(fd);
        return std::nullopt;
    }
    return DirectoryStream(dir);
}

// Empties the directory open as `top`, depth first with an explicit stack
// of open directories, so a deep tree costs descriptors, not C++ stack.
int remove_contents(DirectoryStream top) {
    struct Level {
        DirectoryStream stream;
        std::string name; // in the level above
    };
    std::vector<Level> levels;
    // The top has no name since no level lies above it; removing it is left to remove_tree.
    levels.push_back({std::move(top), {}});
    // Holds the first error only. The walk goes on after a failure and removes whatever else it
    // can.
    int failure = 0;
    while (!levels.empty()) {
        // This reference is good only until the stack changes: push_back may move the levels and
        // pop_back destroys this one.
        Level& level = levels.back();
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        dirent* entry = readdir(level.stream.get());
        if (!entry) {
            if (errno != 0 && failure == 0)
                failure = errno;
            // The name is taken out before the pop destroys it. For a/b, once b is exhausted its
            // level is popped, which closes it, and "b" is then removed through the descriptor of
            // a, now on top of the stack.
            std::string name = std::move(level.name);
            levels.pop_back();
            if (!levels.empty() &&
                unlinkat(levels.back().stream.fd(), name.c_str(), AT_REMOVEDIR) != 0 &&
                failure == 0)
                failure = errno;
            continue;
        }
        if (is_dot_entry(entry->d_name))
            continue;
        int fd = level.stream.fd();
        // A known non-directory is unlinked without trying to open it. Some file systems report
        // DT_UNKNOWN, and those entries are settled by the open attempt below.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
            if (unlinkat(fd, entry->d_name, 0) == 0)
                continue;
            // EISDIR means a directory now stands under this name, so control falls through and
            // treats it as one.
            if (errno != EISDIR) {
                if (failure == 0)
                    failure = errno;
                continue;
            }
        }
        int error = 0;
        std::optional<DirectoryStream> child = open_directory_at(fd, entry->d_name, error);
        if (child) {
            // The entry lives in the stream's buffer, which a later readdir may overwrite, while
            // the name is needed until the child has been emptied.
            std::string name = entry->d_name;
            levels.push_back({std::move(*child), std::move(name)});
            continue;
        }
        // Not a directory (any more): a file or a link, removed itself.
        if ((error == ENOTDIR || error == ELOOP) && unlinkat(fd, entry->d_name, 0) == 0)
            continue;
        if (failure == 0)
            failure = error;
    }
    return failure;
}

} // namespace

std::optional<std::vector<std::string>> list_directory(const std::string& path) {
    // A link to a directory lists that directory. (opendir opens
    // close-on-exec.)
    DIR* dir = opendir(path.c_str());
    // An empty vector is a directory without entries; no vector at all means it could not be
    // opened.
    if (!dir)
        return std::nullopt;
    DirectoryStream stream(dir);
    std::vector<std::string> names;
    while (dirent* entry = readdir(stream.get()))
        if (!is_dot_entry(entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

int make_directories(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : EEXIST;
    // Each ancestor in turn, from the top.
    size_t at = path.find_first_not_of('/');
    // For "/a//b" the prefixes are "/a" and then "/a//b": `end` stops at the next slash and `at`
    // skips the whole run of slashes. The last part has no slash after it, so `at` becomes npos
    // and the loop ends.
    while (at != std::string::npos) {
        size_t end = path.find('/', at);
        std::string prefix = path.substr(0, end);
        // EEXIST is normal for ancestors that are already there, and also covers another process
        // creating one at the same moment.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        at = end == std::string::npos ? end : path.find_first_not_of('/', end);
    }
    // Since the loop lets EEXIST pass for files too, the final type is checked here. An empty path
    // skips the loop and fails at this point with ENOENT.
    if (stat(path.c_str(), &status) != 0)
        return errno;
    return S_ISDIR(status.st_mode) ? 0 : EEXIST;
}

int remove_tree(const std::string& path) {
    struct stat status {};
    // lstat looks at the link and not at its target, so the branch below removes the link and
    // leaves the target alone.
    if (lstat(path.c_str(), &status) != 0)
        return errno;
    if (S_ISLNK(status.st_mode))
        return unlink(path.c_str()) == 0 ? 0 : errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    int error = 0;
    // Should a link replace the directory after the lstat, O_NOFOLLOW makes this open fail.
    std::optional<DirectoryStream> top = open_directory_at(AT_FDCWD, path.c_str(), error);
    if (!top)
        return error;
    // Anything left inside would make rmdir fail with a less telling error, so the first failure
    // from the walk is returned instead.
    if (int failure = remove_contents(std::move(*top)))
        return failure;
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

namespace {

int copy_bytes(int from, int to) {
    // The kernel copies without bringing the bytes through here where it
    // can; across file systems that cannot, plain reads and writes do.
    while (true) {
        // Null offsets make the kernel advance both descriptors' own positions. If a later round
        // fails and the plain loop takes over, it continues where this one stopped. 1 << 30 caps a
        // single call, not the file; 0 means the end of the source.
        ssize_t count = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
        if (count == 0)
            return 0;
        if (count > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These errors mean that this way of copying is unavailable for the pair of files; others,
        // such as a full disk, would hit plain writes too and are returned.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM)
            return errno;
        break;
    }
    std::string buffer(platform::kIoBlockSize, '\0');
    while (true) {
        long count = platform::read_some(from, buffer.data(), buffer.size());
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        const char* data = buffer.data();
        // write may accept fewer bytes than offered: with 10 read and 6 written, `data` moves on
        // by 6 and the remaining 4 are offered again.
        while (count > 0) {
            ssize_t written = write(to, data, static_cast<size_t>(count));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            data += written;
            count -= written;
        }
    }
}

} // namespace

int copy_file(const std::string& source, const std::string& destination) {
    platform::FileDescriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from.is_open())
        return errno;
    struct stat source_status {};
    // The status comes from the open descriptor, so the file checked is the very one that gets
    // copied.
    if (fstat(from.get(), &source_status) != 0)
        return errno;
    if (!S_ISREG(source_status.st_mode))
        return -1;
    // Copying a file onto itself is found before anything is written.
    struct stat destination_status {};
    // Device and inode together identify a file, so hard links and symbolic links to the source
    // are caught as well as equal paths. A destination that does not exist fails the stat and
    // copying goes ahead.
    if (stat(destination.c_str(), &destination_status) == 0 &&
        destination_status.st_dev == source_status.st_dev &&
        destination_status.st_ino == source_status.st_ino)
        return -2;
    platform::FileReplacement to;
    // The mask cuts the file type out of the mode: 0100644 becomes 0644.
    if (int error = to.open(destination, source_status.st_mode & 07777))
        return error;
    if (int error = copy_bytes(from.get(), to.fd()))
        return error;
    // Reached only after every byte has been copied; an earlier error returns without committing.
    return to.commit();
}

} // namespace tevo::stdlib::io
