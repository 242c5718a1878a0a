#pragma once

// The Task of Mailer.send_async.

#include "runtime/stdlib/net_smtp/mail_send.h"
#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::net_smtp {

// A pending Task that runs the send and settles with its MailResult, or is
// rejected with the send's error.
Value task_send_async(NativeRuntime& runtime, MailSendSpec spec);

} // namespace tevo::stdlib::net_smtp
