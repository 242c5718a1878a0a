#pragma once

// What the synchronous and asynchronous reads share: error texts and the
// Values made of lines.

#include "common/error.h"
#include "runtime/value/value.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::io {

// "IOError: {os error}", without the path.
TevoCoreError io_error(int os_error_number);
// "IOError: stream did not contain valid UTF-8".
TevoCoreError invalid_utf8_error();

// A line as a BinaryString (`raw`) or as text with invalid UTF-8
// replaced; `with_feed` ends it with a line feed where it has none.
Value line_value(std::string_view line, bool raw, bool with_feed = false);
// The lines of `bytes`, each keeping its line feed.
Value line_array(std::string_view bytes, bool raw);

} // namespace tevo::stdlib::io
