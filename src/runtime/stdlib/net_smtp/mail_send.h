#pragma once

// One send, prepared on the interpreter thread and run as the waiter it
// is given lets it: the spec holds no Value, and neither does the outcome
// it gives back, so that the sendmail child can be waited for on a pool
// thread.

#include "common/result.h"
#include "runtime/stdlib/net_smtp/mailer_config.h"
#include "runtime/stdlib/net_smtp/smtp_wait.h"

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

// The whole SMTP conversation, or the sendmail child from start to end
// (run as blocking work of the waiter).
Result<MailOutcome> execute_send(MailSendSpec spec, SmtpWaiter& waiter);

Result<MailOutcome> send_over_smtp(MailSendSpec spec, SmtpWaiter& waiter);
// Blocking.
Result<MailOutcome> send_through_sendmail(MailSendSpec spec);

} // namespace tevo::stdlib::net_smtp
