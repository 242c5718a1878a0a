#pragma once

// The objects scripts get from std/net/smtp. Each is an object of a class
// made for it alone, its state in its fields (a Mailer's `_config`, a
// MailResult's five entries); its base value is a Dict copy of that state
// made at creation, which nothing reads.

#include "runtime/stdlib/net_smtp/mail_send.h"
#include "runtime/value/value.h"

namespace tevo::stdlib::net_smtp {

Value make_mailer(const MailerConfig& config);

Value wrap_result(MailOutcome outcome);

// A copy of a MailResult's fields, detached from them.
Value result_fields_dict(const Value& result);

} // namespace tevo::stdlib::net_smtp
