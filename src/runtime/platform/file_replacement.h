#pragma once

// A file's whole new content, written so that a failure cannot cost the
// old one: into a temporary beside the file (the same folder, so that the
// rename stays on one file system) that takes the file's place only once
// every byte is in. Any failure removes the temporary and leaves the file
// as it was. Every writer of a whole file in the library goes through
// here; appends and the handles a script opens do not.
//
// A file keeps its permission bits and owner, a new one gets what open(2)
// would give it, unless the writer names a mode. A symbolic link stays a
// link: the file it names is replaced. Where a rename would change more
// than the content, the file is emptied and written in place instead:
// anything but a regular file (a device, a FIFO), a file with further
// hard links, a file whose owner the temporary cannot be given, a folder
// that refuses this user a new file. Where a temporary cannot be made for
// any other reason (a full or read-only file system) the write fails and
// the file keeps its content. The calls return 0 or an operating-system
// error number.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tevo::platform {

class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // Removes a temporary that was not committed.
    ~FileReplacement();

    // Makes the place the new content goes to. `exact_mode`, when given,
    // is the file's mode afterwards whatever it was (the umask aside);
    // without it a file keeps its own and a new one gets 0666 less the
    // umask. A failure is the error that opening the file itself gives.
    int open(const std::string& path, std::optional<mode_t> exact_mode = std::nullopt);
    // Where the bytes go, once open.
    int fd() const { return m_fd; }
    int write(std::string_view bytes);
    // The content takes the file's place.
    int commit();

private:
    // `fd` is the file opened for writing already, or -1.
    int open_in_place(const std::string& target, std::optional<mode_t> exact_mode, int fd);
    int open_temporary(const std::string& target);
    void discard_temporary();

    int m_fd = -1;
    std::string m_target;
    std::string m_temporary; // empty when writing in place
};

// The whole file replaced by `bytes`.
int replace_file(const std::string& path, std::string_view bytes);

} // namespace tevo::platform
