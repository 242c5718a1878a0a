// The asynchronous reads and writes: the file work runs on the executor's
// pool and touches no Value; the Value is made on the interpreter thread
// when the work is done. A cancelled task does no file work that has not
// started, and drops what finished work made.

#include "runtime/stdlib/io/file_async.h"

#include "common/utf8.h"
#include "runtime/platform/file_io.h"
#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/sdk/native_operations.h"

namespace tevo::stdlib::io {

namespace {

enum class FileWork : uint8_t { read_bytes, read_text, read_lines, read_raw_lines, write };

// One read or write. run_blocking leaves its outcome in m_state, m_error and m_bytes, and finish
// turns them into a result or an error. The members have no lock, so finish must not overlap
// run_blocking.
class FileOperation final : public NativeOperation {
public:
    FileOperation(FileWork work, std::string path) : m_work(work), m_path(std::move(path)) {}
    FileOperation(std::string path, std::string bytes, bool append)
        : m_work(FileWork::write), m_path(std::move(path)), m_bytes(std::move(bytes)),
          m_append(append) {}

    void run_blocking(const std::atomic<bool>& cancel) override {
        // Cancelled before the start: the file is not opened, so a cancelled write leaves it as it
        // was.
        if (cancel.load()) {
            m_state = State::cancelled;
            return;
        }
        // m_bytes is the source for a write and the target for a read; 0 means success for both.
        m_error = m_work == FileWork::write ? platform::write_whole_file(m_path, m_bytes, m_append)
                                            : platform::read_whole_file(m_path, m_bytes);
        // The text is validated here so that scanning a large file does not hold up the
        // interpreter. Line reads skip this check because line_value replaces invalid bytes. The
        // flag is read again below, since cancellation may arrive during the file work; a write
        // that had finished by then stays on disk.
        if (m_error == 0 && m_work == FileWork::read_text && !utf8::is_valid(m_bytes))
            m_state = State::invalid_text;
        else
            m_state = cancel.load() ? State::cancelled : State::done;
    }

    Result<TaskOutcome> finish(NativeRuntime&) override {
        switch (m_state) {
        // The state is still the initial one when run_blocking did not get as far as recording an
        // outcome.
        case State::not_run: return TevoCoreError::runtime("IOError: background task failed");
        case State::cancelled: return TevoCoreError::runtime("filesystem task cancelled");
        case State::invalid_text: return invalid_utf8_error();
        case State::done: break;
        }
        // Tested after the state, so a cancelled task reports its cancellation even if the file
        // work failed as well.
        if (m_error != 0)
            return io_error(m_error);
        // The byte and text cases move m_bytes out, so the result can be taken only once.
        switch (m_work) {
        case FileWork::read_bytes: return TaskOutcome::fulfilled(Value::binary(std::move(m_bytes)));
        case FileWork::read_text: return TaskOutcome::fulfilled(Value::string(std::move(m_bytes)));
        case FileWork::read_lines: return TaskOutcome::fulfilled(line_array(m_bytes, false));
        case FileWork::read_raw_lines: return TaskOutcome::fulfilled(line_array(m_bytes, true));
        case FileWork::write: return TaskOutcome::fulfilled(Value());
        }
        return TaskOutcome::fulfilled(Value());
    }

private:
    enum class State : uint8_t { not_run, cancelled, invalid_text, done };
    FileWork m_work;
    std::string m_path;
    std::string m_bytes; // read into, or written from
    bool m_append = false;
    State m_state = State::not_run;
    int m_error = 0;
};

// Each task gets a cancel flag of its own, so cancelling one leaves the others running. It is
// shared by pointer and therefore lives as long as its last holder.
Value start(NativeRuntime& runtime, std::unique_ptr<NativeOperation> operation) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    return task_native_async(runtime, std::move(operation), std::move(cancel));
}

} // namespace

Value async_read_bytes_task(NativeRuntime& runtime, std::string path) {
    return start(runtime, std::make_unique<FileOperation>(FileWork::read_bytes, std::move(path)));
}

Value async_read_utf8_task(NativeRuntime& runtime, std::string path) {
    return start(runtime, std::make_unique<FileOperation>(FileWork::read_text, std::move(path)));
}

// `raw` picks lines as BinaryStrings; without it they are text with invalid UTF-8 replaced.
Value async_lines_task(NativeRuntime& runtime, std::string path, bool raw) {
    FileWork work = raw ? FileWork::read_raw_lines : FileWork::read_lines;
    return start(runtime, std::make_unique<FileOperation>(work, std::move(path)));
}

// Path and bytes are taken by value and moved into the operation, which must own them because the
// work may run after the caller's strings are gone.
Value async_write_bytes_task(NativeRuntime& runtime, std::string path, std::string bytes,
                             bool append) {
    return start(runtime,
                 std::make_unique<FileOperation>(std::move(path), std::move(bytes), append));
}

} // namespace tevo::stdlib::io
