#pragma once

// How a Mailer is configured: the options a script gives (a Dict, a
// PairList, named arguments, per-send options), normalised into a
// MailerConfig, and the Dict form a Mailer keeps in its `_config` field and
// normalises again at every send.

#include "common/result.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevo::stdlib::net_smtp {

// Option key to value. Keys that normalisation does not know are ignored.
using OptionTable = absl::flat_hash_map<std::string, Value>;

struct MailTimeout {
    uint64_t seconds = 30;
    uint32_t nanoseconds = 0;
};

struct MailerConfig {
    std::string transport = "smtp"; // "smtp" or "sendmail"
    std::string host = "localhost";
    uint16_t port = 25;
    MailTimeout timeout;
    bool tls = false;      // TLS from the first byte
    bool starttls = false; // upgrade after the greeting
    bool tls_verify = true;
    std::optional<std::string> tls_server_name;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> auth; // "plain", "login" or "xoauth2" once checked
    bool smtputf8 = false;
    bool allow_insecure_auth = false;
    bool reject_partial = false;
    std::optional<std::string> sendmail_path;
    std::vector<std::string> sendmail_args;
};

Result<MailerConfig> normalize_config(const OptionTable& options);

// The Dict of the 16 fields, `timeout` in seconds. It holds the password as
// given: it lives only in the Mailer's own field.
Value config_to_value(const MailerConfig& config);

// The options of a Dict or PairList (a later pair wins), read through a
// shared cell; anything else gives none.
OptionTable config_from_value(const Value& value);

// The mechanism must be one we speak, and credentials never travel in the
// clear unless the script says so.
Result<void> reject_unsupported_security_options(const MailerConfig& config);

} // namespace tevo::stdlib::net_smtp
