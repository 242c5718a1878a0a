/*
 * Declares the native functions that construct a Mailer, report what it can do, send mail, and
 * copy a MailResult into a Dict.
 */
#pragma once

// The script-facing entries of std/net/smtp.

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::net_smtp {

Result<Value> construct_mailer(NativeCall& call);
Result<Value> mailer_capabilities(NativeCall& call);
Result<Value> mailer_send(NativeCall& call);
Result<Value> mailer_send_async(NativeCall& call);
Result<Value> mail_result_to_dict(NativeCall& call);

} // namespace tevo::stdlib::net_smtp
