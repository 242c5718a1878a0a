/*
 * Builds the thrown text: kind "mail.tls" with message "x" gives "mail.tls: x".
 */
#include "runtime/stdlib/net_smtp/mail_error.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_smtp {

TevoCoreError mail_error(std::string_view kind, std::string_view message) {
    return TevoCoreError::thrown(fmt::format("{}: {}", kind, message));
}

} // namespace tevo::stdlib::net_smtp
