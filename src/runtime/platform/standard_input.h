#pragma once

// Standard input of the whole process: one buffered reader that every
// reader of descriptor 0 goes through (worker threads share the process),
// so that what one reader has read ahead is there for the next one and no
// input is lost between them.

#include "common/result.h"

#include <mutex>
#include <optional>
#include <string>

namespace tevo::platform {

class StandardInput {
public:
    static StandardInput& process();

    // The bytes up to and including the next line feed, or up to the end
    // of input; empty at the end of input.
    Result<std::string> read_line();
    // The next byte; none at the end of input (a terminal may go on after
    // that). Reads ahead what the descriptor has ready, so a key sequence
    // costs one system call.
    Result<std::optional<char>> read_byte();

private:
    StandardInput() = default;
    // Refills the empty buffer with one read; false at the end of input.
    Result<bool> fill();

    std::mutex m_mutex;
    std::string m_buffer;
    size_t m_start = 0;
};

} // namespace tevo::platform
