#pragma once

// std/net/smtp: the Mailer class, which sends prepared messages over SMTP
// (plain, STARTTLS or implicit TLS; PLAIN, LOGIN or XOAUTH2) or through a
// local sendmail program, blocking or as a Task, and the MailResult each
// send gives.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::net_smtp {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::net_smtp
