#pragma once

// std/net/smtp: the Mailer class, which sends prepared messages over SMTP
// (plain, STARTTLS or implicit TLS; PLAIN, LOGIN or XOAUTH2) or through a
// local sendmail program, blocking or as a Task, and the MailResult each
// send gives.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::net_smtp {

extern const NativeLibrary library;

} // namespace tevo::stdlib::net_smtp
