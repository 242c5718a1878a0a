#pragma once

// The one error form of std/net/smtp: a thrown text "{kind}: {message}",
// so that scripts can tell failures apart by the kind that starts it.

#include "common/error.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::net_smtp {

namespace mail_kind {
inline constexpr std::string_view unsupported = "mail.unsupported";
inline constexpr std::string_view invalid_address = "mail.invalid_address";
inline constexpr std::string_view invalid_headers = "mail.invalid_headers";
inline constexpr std::string_view auth = "mail.auth";
inline constexpr std::string_view connection = "mail.connection";
inline constexpr std::string_view tls = "mail.tls";
inline constexpr std::string_view recipient = "mail.recipient";
inline constexpr std::string_view data = "mail.data";
inline constexpr std::string_view process = "mail.process";
} // namespace mail_kind

TevoCoreError mail_error(std::string_view kind, std::string_view message);

} // namespace tevo::stdlib::net_smtp
