// Output statements and printing modules write through here: the text is
// written to the process stream at once and, unless the host only streams,
// kept for the run's result.

#include <cerrno>
#include <unistd.h>

#include "runtime/host/write_all.h"
#include "runtime/runtime_inner.h"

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

Result<void> Runtime::emit_stdout(std::string_view text) {
    RuntimeInner& state = inner();
    if (state.keep_output)
        state.output.stdout_text += text;
    if (state.watch_stdout)
        state.watch_stdout(text);
    return state.echo_output ? write_all(STDOUT_FILENO, text) : Result<void>();
}

Result<void> Runtime::emit_stderr(std::string_view text) {
    RuntimeInner& state = inner();
    if (state.keep_output)
        state.output.stderr_text += text;
    return state.echo_output ? write_all(STDERR_FILENO, text) : Result<void>();
}

} // namespace tevo
