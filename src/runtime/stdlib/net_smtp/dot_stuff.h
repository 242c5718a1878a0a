#pragma once

// The message as it goes between DATA and the final dot line. Every line
// ending becomes CR LF (a bare LF or CR would let the server see the
// message end early at a "\n.\n" or "\n.\r\n"), every line that starts
// with a dot gets a second one, and the data ends with CR LF, the final
// ".\r\n" included.

#include <string>
#include <string_view>

namespace tevo::stdlib::net_smtp {

std::string dot_stuff(std::string_view message);

} // namespace tevo::stdlib::net_smtp
