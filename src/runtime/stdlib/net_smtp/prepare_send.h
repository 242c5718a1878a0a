#pragma once

// The synchronous first step of every send: the Mailer's configuration
// with the per-send options, the envelope checked, the message serialised
// exactly as it will travel. After it no script value is touched.

#include "runtime/stdlib/net_smtp/mail_send.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::net_smtp {

// `arguments`: envelope_from, envelope_to, headers, body and optional
// per-send options. Fails when the transport the send would use is denied.
Result<MailSendSpec> prepare_send(NativeRuntime& runtime, const Value& mailer,
                                  const Positional& arguments);

// An envelope address goes between angle brackets on an SMTP command line
// and is an argument of sendmail: it must not be empty nor carry control
// characters (a CR LF would start a new command) nor angle brackets.
Result<void> validate_address(std::string_view address);

struct SerializedMessage {
    std::string bytes;
    std::optional<std::string> message_id;
};

// Each header "name: value" and CR LF, an empty line, the body unchanged.
// Header names and values can never start another header line.
Result<SerializedMessage> serialize_message(const Value& headers, const Value& body);

// The Mailer's stored configuration, normalised again (all defaults when
// its `_config` field is missing or not a Dict).
Result<MailerConfig> mailer_config(const Value& mailer);

} // namespace tevo::stdlib::net_smtp
