// Output statements and printing modules write through here: the text is
// written to the process stream at once and, unless the host only streams,
// kept for the run's result.
// Worker threads print too: each text is written whole under one lock for
// the whole process, so no other thread's output lands inside it.

#include "runtime/host/write_all.h"
#include "runtime/runtime_inner.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace tevo {

Result<void> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return TevoCoreError::io(errno);
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

namespace {

// Never destroyed: a worker may still print while the process ends.
std::mutex& process_output_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

Result<void> write_whole(int fd, std::string_view text) {
    std::lock_guard guard(process_output_lock());
    return write_all(fd, text);
}

} // namespace

Result<void> Runtime::emit_stdout(std::string_view text) {
    RuntimeInner& state = inner();
    if (state.keep_output)
        state.output.stdout_text += text;
    return state.echo_output ? write_whole(STDOUT_FILENO, text) : Result<void>();
}

Result<void> Runtime::emit_stderr(std::string_view text) {
    RuntimeInner& state = inner();
    if (state.keep_output)
        state.output.stderr_text += text;
    return state.echo_output ? write_whole(STDERR_FILENO, text) : Result<void>();
}

} // namespace tevo
