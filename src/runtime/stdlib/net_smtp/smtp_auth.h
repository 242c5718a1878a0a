#pragma once

// What an EHLO reply advertises, and SMTP authentication with PLAIN, LOGIN
// or XOAUTH2.

#include "common/result.h"
#include "runtime/stdlib/net_smtp/mailer_config.h"

#include <absl/container/flat_hash_set.h>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_smtp {

class SmtpStream;

// The upper-cased first word of each reply line's text.
class ServerExtensions {
public:
    static ServerExtensions of(const std::vector<std::string>& reply_lines);
    bool has(std::string_view keyword) const { return m_keywords.contains(std::string(keyword)); }

private:
    absl::flat_hash_set<std::string> m_keywords;
};

// Nothing is sent when no credential is configured. `hello_lines`: the
// reply of the last EHLO or HELO, which lists the mechanisms.
Result<void> authenticate(SmtpStream& stream, const MailerConfig& config,
                          const std::vector<std::string>& hello_lines);

} // namespace tevo::stdlib::net_smtp
