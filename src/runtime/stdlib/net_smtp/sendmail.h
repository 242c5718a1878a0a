#pragma once

// The local sendmail program: where it usually lives.

#include <optional>
#include <string>

namespace tevo::stdlib::net_smtp {

// The first of the usual locations that holds a regular file with an
// execute bit, following links; none when no location does.
std::optional<std::string> default_sendmail_path();

} // namespace tevo::stdlib::net_smtp
