#pragma once

// One send, prepared on the interpreter thread and run anywhere: the spec
// holds no Value, so that an asynchronous send can run on a pool thread,
// and so does the outcome it gives back.

#include "common/result.h"
#include "runtime/stdlib/net_smtp/mailer_config.h"

#include <optional>
#include <string>
#include <vector>

namespace tevo::stdlib::net_smtp {

struct MailSendSpec {
    MailerConfig config;
    std::string envelope_from;
    std::vector<std::string> envelope_to; // never empty
    std::string message;                  // headers, empty line, body
    std::optional<std::string> message_id;
};

struct MailOutcome {
    std::string transport;
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
    std::string response;
    std::optional<std::string> message_id;
};

// Blocking: the whole SMTP conversation, or the sendmail child from start
// to end.
Result<MailOutcome> execute_send(MailSendSpec spec);

Result<MailOutcome> send_over_smtp(MailSendSpec spec);
Result<MailOutcome> send_through_sendmail(MailSendSpec spec);

} // namespace tevo::stdlib::net_smtp
