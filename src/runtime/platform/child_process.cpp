#include "runtime/platform/child_process.h"

#include "runtime/platform/program_search.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tevo::platform {

namespace {

// The children not reaped yet, by pidfd where there is one, so that the
// process can kill them all when it ends. Never destroyed: threads may
// reap while the process ends.
struct LiveChildren {
    // Held shared by a spawn from before its child is created until the
    // child is listed, and for good by the end: a child is either listed
    // before the end kills, or never created.
    std::shared_mutex spawning;
    bool ending = false; // guarded by `spawning`
    std::mutex mutex;
    std::vector<std::pair<pid_t, int>> entries;
};

// Made with the first child of any kind, which is when the end of the
// process starts to take the children still running with it: by exit, or
// by quick_exit when it ends while a worker thread runs.
LiveChildren& live_children() {
    static auto* children = [] {
        auto* made = new LiveChildren;
        std::atexit(kill_all_children);
        std::at_quick_exit(kill_all_children);
        return made;
    }();
    return *children;
}

int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Both ends close on exec; the child gets its end through a dup2, which
// clears that flag on the copy. Our end does not block, so one poll loop
// can serve many pipes.
Result<std::pair<FileDescriptor, FileDescriptor>> open_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return TevoCoreError::io(errno);
    return std::pair{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// What the child gets as one standard stream, and our end of it.
class StreamPlan {
public:
    StreamPlan(int target, Stdio mode, bool child_reads)
        : m_target(target), m_mode(mode), m_child_reads(child_reads) {}

    Result<void> prepare(posix_spawn_file_actions_t& actions) {
        switch (m_mode) {
        case Stdio::Inherit: return {};
        case Stdio::Null: {
            int flags = m_child_reads ? O_RDONLY : O_WRONLY;
            if (int failed =
                    posix_spawn_file_actions_addopen(&actions, m_target, "/dev/null", flags, 0))
                return TevoCoreError::io(failed);
            return {};
        }
        case Stdio::Pipe: {
            auto [read_end, write_end] = TRY(open_pipe());
            m_child_end = m_child_reads ? std::move(read_end) : std::move(write_end);
            m_our_end = m_child_reads ? std::move(write_end) : std::move(read_end);
            set_nonblocking(m_our_end.get());
            if (int failed =
                    posix_spawn_file_actions_adddup2(&actions, m_child_end.get(), m_target))
                return TevoCoreError::io(failed);
            return {};
        }
        }
        return {};
    }

    FileDescriptor take_our_end() { return std::move(m_our_end); }

private:
    int m_target;
    Stdio m_mode;
    bool m_child_reads;
    FileDescriptor m_child_end; // closed once the child has its copy
    FileDescriptor m_our_end;
};

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // SIGPIPE back at its default action (this process ignores it) and no
    // signal blocked, whatever the spawning thread blocks.
    Result<void> reset_signals() {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t empty;
        sigemptyset(&empty);
        if (int failed = posix_spawnattr_setsigdefault(&attributes, &defaults))
            return TevoCoreError::io(failed);
        if (int failed = posix_spawnattr_setsigmask(&attributes, &empty))
            return TevoCoreError::io(failed);
        if (int failed = posix_spawnattr_setflags(&attributes,
                                                  POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK))
            return TevoCoreError::io(failed);
        return {};
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

Result<void> check_texts(const ChildSpec& spec) {
    if (std::any_of(spec.argv.begin(), spec.argv.end(), has_nul) ||
        (spec.cwd && has_nul(*spec.cwd)))
        return TevoCoreError::io(std::string("argument contains NUL byte"));
    if (std::any_of(spec.environment.begin(), spec.environment.end(), has_nul))
        return TevoCoreError::io(std::string("environment value contains NUL byte"));
    return {};
}

} // namespace

Child::Child(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {
    LiveChildren& live = live_children();
    std::lock_guard lock(live.mutex);
    live.entries.emplace_back(pid, pidfd);
}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_pidfd(std::exchange(other.m_pidfd, -1)),
      m_status(other.m_status), m_wait_error(other.m_wait_error) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        kill_and_reap();
        m_pid = std::exchange(other.m_pid, 0);
        m_pidfd = std::exchange(other.m_pidfd, -1);
        m_status = other.m_status;
        m_wait_error = other.m_wait_error;
    }
    return *this;
}

// The pidfd is closed before the zombie is reaped, so that whoever sees
// the child gone also sees its descriptor gone.
bool Child::collect(int options) {
    if (reaped())
        return true;
    siginfo_t ended{};
    int waited;
    do {
        waited = waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOWAIT | options);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0 && ended.si_pid == 0)
        return false; // still running
    if (waited < 0)
        m_wait_error = errno;
    close_pidfd();
    if (waited == 0) {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(m_pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done < 0)
            m_wait_error = errno;
        else
            m_status = status;
    }
    forget();
    return true;
}

// Under the registry's lock, so that kill_all_children never signals
// through a number that now names something else; until the child is
// reaped, its pid still names it.
void Child::close_pidfd() {
    if (m_pidfd < 0)
        return;
    LiveChildren& live = live_children();
    std::lock_guard lock(live.mutex);
    for (auto& entry : live.entries)
        if (entry.first == m_pid)
            entry.second = -1;
    ::close(std::exchange(m_pidfd, -1));
}

void Child::forget() {
    LiveChildren& live = live_children();
    std::lock_guard lock(live.mutex);
    std::erase_if(live.entries, [&](const auto& entry) { return entry.first == m_pid; });
    m_pid = 0;
}

bool Child::try_reap() {
    return collect(WNOHANG);
}

void Child::wait() {
    collect(0);
}

void Child::kill_and_reap() {
    if (reaped())
        return;
    ::kill(m_pid, SIGKILL);
    collect(0);
}

void kill_all_children() {
    LiveChildren& live = live_children();
    std::unique_lock spawning(live.spawning);
    live.ending = true;
    std::lock_guard lock(live.mutex);
    for (auto [pid, pidfd] : live.entries) {
        if (pidfd >= 0)
            syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        else
            ::kill(pid, SIGKILL);
    }
}

Result<SpawnedChild> spawn_child(const ChildSpec& spec) {
    TRY(check_texts(spec));
    std::string program = TRY(find_program(spec.argv.front(), spec.environment, spec.cwd));

    SpawnSetup setup;
    TRY(setup.reset_signals());
    StreamPlan input(STDIN_FILENO, spec.input, true);
    StreamPlan output(STDOUT_FILENO, spec.output, false);
    StreamPlan errors(STDERR_FILENO, spec.errors, false);
    TRY(input.prepare(setup.actions));
    TRY(output.prepare(setup.actions));
    TRY(errors.prepare(setup.actions));
    if (spec.cwd) {
        if (int failed = posix_spawn_file_actions_addchdir_np(&setup.actions, spec.cwd->c_str()))
            return TevoCoreError::io(failed);
    }

    std::vector<char*> argv = c_strings(spec.argv);
    std::vector<char*> envp = c_strings(spec.environment);
    LiveChildren& live = live_children();
    std::shared_lock spawning(live.spawning);
    if (live.ending)
        return TevoCoreError::io(ECANCELED);
    pid_t pid = 0;
    if (int failed = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                 argv.data(), envp.data()))
        return TevoCoreError::io(failed);
    Child child(pid, open_pidfd(pid));
    spawning.unlock();
    // Our copies of the child's ends close last: once they are gone, the
    // child's pidfd is open too.
    return SpawnedChild{std::move(child), input.take_our_end(), output.take_our_end(),
                        errors.take_our_end()};
}

} // namespace tevo::platform
