#pragma once

// Child processes: started with posix_spawn (a fork of a large, threaded
// interpreter would copy its page tables and could deadlock on locks held
// by other threads), watched through a pidfd, always reaped. This is the
// one way the program starts children: the test runner, std/proc and the
// mail module's sendmail child all come here. Nothing here touches a Value.

#include "common/result.h"
#include "runtime/platform/file_io.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tevo::platform {

// Where one standard stream of the child goes: the null device, a pipe to
// this process, or this process's own stream.
enum class Stdio : uint8_t { Null, Pipe, Inherit };

struct ChildSpec {
    // The program, then its arguments. A program name without a slash is
    // looked up in the PATH of `environment` (see find_program).
    std::vector<std::string> argv;
    // The child changes to it before the program starts; none keeps ours.
    std::optional<std::string> cwd;
    // The child's whole environment, "NAME=value" each.
    std::vector<std::string> environment;
    Stdio input = Stdio::Null;
    Stdio output = Stdio::Pipe;
    Stdio errors = Stdio::Pipe;
};

// A started child until it is reaped. A child dropped before it was
// reaped is killed (SIGKILL) and reaped then: no zombie and no orphan.
class Child {
public:
    Child() = default;
    Child(pid_t pid, int pidfd);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill_and_reap(); }

    pid_t pid() const { return m_pid; }
    // Readable once the child has ended; -1 where the kernel gives none.
    int pidfd() const { return m_pidfd; }
    bool reaped() const { return m_pid <= 0; }
    // The raw wait status, once reaped.
    int wait_status() const { return m_status; }
    // The system's error number when waiting for the child failed, else 0.
    int wait_error() const { return m_wait_error; }

    // Reaps the child if it has ended; true once it is reaped.
    bool try_reap();
    // Waits for the child to end and reaps it.
    void wait();
    // SIGKILL, then reaps; never waits for its pipes.
    void kill_and_reap();

private:
    bool collect(int options);
    void close_pidfd();
    void forget();

    pid_t m_pid = 0;
    int m_pidfd = -1;
    int m_status = 0;
    int m_wait_error = 0;
};

// A started child and this process's ends of the streams that were piped.
struct SpawnedChild {
    Child process;
    FileDescriptor input;
    FileDescriptor output;
    FileDescriptor errors;
};

// Starts the child with SIGPIPE at its default action and an empty signal
// mask. Fails with an Io error: the system's error number, or, for text
// that cannot reach a child intact, "argument contains NUL byte" (program,
// an argument, the working directory) or "environment value contains NUL
// byte".
Result<SpawnedChild> spawn_child(const ChildSpec& spec);

// Kills (SIGKILL) every child started here that is not reaped yet, so
// that none is left behind, and refuses every spawn after it (ECANCELED):
// it runs by itself when the process ends by exit or quick_exit, and a
// process that ends at once calls it first.
void kill_all_children();

// Hands over a child that nobody will wait for: it runs on to its end and
// one reaper thread then reaps it; it is killed if it still runs when this
// process ends.
void reap_in_background(Child child);

} // namespace tevo::platform
