#pragma once

// The Task of Mailer.send_async.

#include "runtime/runtime.h"
#include "runtime/stdlib/net_smtp/mail_send.h"

namespace tevo::stdlib::net_smtp {

// A pending Task that runs the send and settles with its MailResult, or is
// rejected with the send's error.
Value task_send_async(Runtime& runtime, MailSendSpec spec);

} // namespace tevo::stdlib::net_smtp
