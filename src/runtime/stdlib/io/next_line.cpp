// The line reader whose position the runtime keeps: each call opens the
// file again and hands out the line at the cursor, a count of lines.
//
// Walking from the start to the cursor on every call would make reading a
// file to its end cost the square of its length, so each cursor also
// remembers the byte where its line starts, together with the file's
// version then; a later call starts there only while the file is provably
// the same, and walks from the start whenever it may not be.

#include "runtime/platform/file_io.h"
#include "runtime/platform/file_version.h"
#include "runtime/stdlib/io/file_reads.h"
#include "runtime/stdlib/io/path_call.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <absl/container/flat_hash_map.h>
#include <cerrno>
#include <fcntl.h>
#include <optional>

namespace tevo::stdlib::io {

namespace {

// Where line `line` starts in one version of the file.
struct LineStart {
    uint64_t line = 0;
    uint64_t offset = 0;
    platform::FileVersion file;
};

struct LineCursor {
    uint64_t position = 0;
    std::optional<LineStart> start;
};

// The read positions of next_line, by path and form, for one run.
struct LineCursors {
    static constexpr bool kPerRun = true;
    absl::flat_hash_map<std::string, LineCursor> cursors;
};

// Enough for the line at hand in most files, where a whole block per call
// would mostly be read for nothing.
constexpr size_t kFirstReadSize = 4096;

} // namespace

Result<Value> path_next_line(PathCall& call) {
    Positional& arguments = call.arguments();
    if (arguments.size() > 1)
        return TevoCoreError::runtime("next_line() expects zero or one argument");
    bool raw = !arguments.empty() && arguments[0].is_truthy();
    TRY(call.warn());
    std::string key = path_cursor_key(call.resolved(), raw);
    auto& cursors = call.runtime().library_states().get<LineCursors>().cursors;
    LineCursor cursor;
    if (auto found = cursors.find(key); found != cursors.end())
        cursor = found->second;

    platform::FileDescriptor file(open(call.resolved().c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        return io_error(errno);
    std::optional<platform::FileVersion> version =
        platform::stable_file_version(file.get(), cursor.start ? &cursor.start->file : nullptr);
    platform::LineReader reader(file.get(), kFirstReadSize);
    LineStart reached;
    if (cursor.start && version && cursor.start->line <= cursor.position &&
        platform::same_bytes(cursor.start->file, *version)) {
        reached = *cursor.start;
        reader.start_at(reached.offset);
    }
    std::string_view text;
    Value line;
    while (int got = reader.next(text)) {
        if (got != 1)
            return io_error(got);
        reached.offset += text.size();
        if (reached.line++ == cursor.position) {
            line = line_value(text, raw);
            break;
        }
    }
    // At the end the cursor stays put, so lines added later are read.
    if (!line.is_null())
        ++cursor.position;
    cursor.start.reset();
    if (version) {
        reached.file = *version;
        cursor.start = reached;
    }
    cursors.insert_or_assign(std::move(key), std::move(cursor));
    return line;
}

} // namespace tevo::stdlib::io
