/*
 * Turns the loosely typed options a script gives into a MailerConfig and back into a Dict.
 * normalize_config reads the table through an OptionReader; a bad transport or bad sendmail_args
 * makes it fail, while an unusable port or timeout quietly gets a substitute value.
 * config_to_value and config_from_value form a round trip, so what normalisation produces has to
 * come out the same when it is normalised again. reject_unsupported_security_options is not part
 * of normalisation: a caller runs it on the final configuration, once all options are merged.
 */
#include "runtime/stdlib/net_smtp/mailer_config.h"

#include "common/ascii.h"
#include "common/system_wait.h"
#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tevo::stdlib::net_smtp {

namespace {

// Borrows the table by reference, so the table must outlive the reader. It keeps two cases apart
// that scripts can mix up: a key that is missing, and a key that is there with Null.
class OptionReader {
public:
    explicit OptionReader(const OptionTable& options) : m_options(options) {}

    // The pointer leads into the table or a shared cell, so it holds as long as the table is not
    // changed. A key stored with Null gives a pointer to that Null and not nullptr.
    const Value* find(std::string_view key) const {
        auto found = m_options.find(std::string(key));
        return found == m_options.end() ? nullptr : &through_cells(found->second);
    }
    // `absent` applies to a missing key alone; a Null that is present goes through is_truthy().
    bool truthy(std::string_view key, bool absent) const {
        const Value* value = find(key);
        return value ? value->is_truthy() : absent;
    }
    // Absent or Null: none.
    std::optional<std::string> optional_text(std::string_view key) const {
        const Value* value = find(key);
        if (!value || value->is_null())
            return std::nullopt;
        // A value of another type is no error here: it is taken as its rendered text.
        return value->render();
    }

private:
    const OptionTable& m_options;
};

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "-t" in any single-hyphen cluster of letters, or its long form, would
// make sendmail take recipients from the message's own headers.
bool reads_recipients_from_headers(std::string_view argument) {
    if (argument == "--read-recipients")
        return true;
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-')
        return false;
    bool has_t = false;
    // "-it" gives true and "-oi" gives false. The loop does not stop at the first 't', because a
    // later character that is no letter still means the argument is not a cluster.
    for (char c : argument.substr(1)) {
        if (!is_ascii_letter(c))
            return false;
        has_t = has_t || c == 't';
    }
    return has_t;
}

// Durations of 2^64 seconds or more are kept at the largest one; a
// positive one never rounds down to nothing.
MailTimeout timeout_of_seconds(double seconds) {
    // 2^64 is exact as a double, while the largest uint64_t is not. Comparing with it keeps the
    // casts below in range, since casting a larger double would be undefined.
    constexpr double kTwoToThe64 = 18446744073709551616.0;
    constexpr uint32_t kNanosPerSecond = 1'000'000'000;
    if (seconds >= kTwoToThe64)
        return {std::numeric_limits<uint64_t>::max(), kNanosPerSecond - 1};
    if (seconds < 1) {
        auto nanoseconds = system_wait::positive<std::chrono::nanoseconds>(seconds).count();
        // A value just under one second can come out as a full 1,000,000,000 nanoseconds, which is
        // carried over as {1, 0} so that the nanosecond part stays below one second.
        return nanoseconds < kNanosPerSecond ? MailTimeout{0, static_cast<uint32_t>(nanoseconds)}
                                             : MailTimeout{1, 0};
    }
    double whole = std::floor(seconds);
    auto whole_seconds = static_cast<uint64_t>(whole);
    // 2.5 gives 2 whole seconds and 500,000,000 nanoseconds. For 1.9999999999 the fraction rounds
    // up to 1,000,000,000, so the carry below makes it {2, 0}.
    auto nanoseconds = static_cast<uint64_t>(std::llround((seconds - whole) * 1e9));
    if (nanoseconds >= kNanosPerSecond) {
        if (whole_seconds == std::numeric_limits<uint64_t>::max())
            return {whole_seconds, kNanosPerSecond - 1};
        ++whole_seconds;
        nanoseconds = 0;
    }
    return {whole_seconds, static_cast<uint32_t>(nanoseconds)};
}

// `value` must not be null. A failed conversion becomes "no number", which lets the callers choose
// a fallback without reporting an error.
std::optional<double> coerced_number(const Value* value) {
    Result<double> number = value->to_number();
    if (number.is_error())
        return std::nullopt;
    return number.value();
}

// Lowered before the comparison, so "SMTP" is accepted and stored as "smtp". Later code compares
// with the lower-case names exactly.
Result<std::string> read_transport(const OptionReader& options) {
    const Value* value = options.find("transport");
    if (!value)
        return std::string("smtp");
    std::string transport = ascii::lowered(value->render());
    if (transport != "smtp" && transport != "sendmail")
        return mail_error(mail_kind::unsupported, "transport must be 'smtp' or 'sendmail'");
    return transport;
}

// A missing or non-numeric port gives 587 for submission and 25 otherwise. A number is clamped and
// its fraction cut: 70000 gives 65535, 587.9 gives 587, and -1 gives 0, not the fallback.
uint16_t read_port(const OptionReader& options, bool submission) {
    uint16_t fallback = submission ? 587 : 25;
    const Value* value = options.find("port");
    if (!value)
        return fallback;
    std::optional<double> number = coerced_number(value);
    if (!number)
        return fallback;
    // NaN needs its own test, because `NaN <= 0` is false and the cast at the end would then be
    // undefined.
    if (std::isnan(*number) || *number <= 0)
        return 0;
    return *number >= 65535 ? 65535 : static_cast<uint16_t>(*number);
}

MailTimeout read_timeout(const OptionReader& options) {
    const Value* value = options.find("timeout");
    if (!value)
        return {};
    std::optional<double> number = coerced_number(value);
    // Written as !(x > 0) so that NaN is caught together with zero and negatives. These and
    // infinity get the default MailTimeout of 30 seconds, not the longest one.
    if (!number || !(*number > 0) || !std::isfinite(*number))
        return {};
    return timeout_of_seconds(*number);
}

Result<std::vector<std::string>> read_sendmail_args(const OptionReader& options) {
    const Value* value = options.find("sendmail_args");
    std::vector<std::string> arguments;
    if (!value || value->is_null())
        return arguments;
    // A read-only Array reports its type as "Array" too: refusing it would
    // say "expects Array, got Array".
    if (!value->is(Kind::Array) && !value->is(Kind::ReadOnlyArray))
        return mail_error(mail_kind::invalid_address,
                          fmt::format("sendmail_args expects Array, got {}", value->type_name()));
    // Elements are rendered first and checked afterwards, so the check sees the very text that
    // will be passed to the program, whatever type the element had.
    for (const Value& element : array_items(*value))
        arguments.push_back(element.render());
    for (const std::string& argument : arguments)
        if (reads_recipients_from_headers(argument))
            return mail_error(mail_kind::unsupported,
                              "sendmail_args must not enable header-derived recipients");
    return arguments;
}

// An unset option is written as Null, which optional_text reads back as unset.
Value optional_string(const std::optional<std::string>& text) {
    return text ? Value::string(*text) : Value();
}

} // namespace

Result<MailerConfig> normalize_config(const OptionTable& table) {
    OptionReader options(table);
    MailerConfig config;
    config.transport = TRY(read_transport(options));
    // Read before the port and starttls because it sets the defaults of both. `submission: true`
    // alone gives port 587 with starttls on; adding `starttls: false` keeps 587 and turns the
    // upgrade off.
    bool submission = options.truthy("submission", false);
    // A host that is present, even as Null, replaces "localhost" with its rendered text.
    if (const Value* host = options.find("host"))
        config.host = host->render();
    config.port = read_port(options, submission);
    config.timeout = read_timeout(options);
    config.starttls = options.truthy("starttls", submission);
    config.tls = options.truthy("tls", false);
    config.tls_verify = options.truthy("tls_verify", true);
    config.tls_server_name = options.optional_text("tls_server_name");
    config.username = options.optional_text("username");
    config.password = options.optional_text("password");
    config.auth = options.optional_text("auth");
    config.smtputf8 = options.truthy("smtputf8", false);
    config.allow_insecure_auth = options.truthy("allow_insecure_auth", false);
    config.reject_partial = options.truthy("reject_partial", false);
    config.sendmail_path = options.optional_text("sendmail_path");
    config.sendmail_args = TRY(read_sendmail_args(options));
    return config;
}

// There is no `submission` key: its effect is already fixed in `port` and `starttls`, which are
// written out so that their defaults play no part on the next reading. A field added to
// MailerConfig needs an entry here as well, or it falls back to its default at the next
// normalisation.
Value config_to_value(const MailerConfig& config) {
    auto* table = new DictBuffer();
    auto& entries = table->entries;
    entries.reserve(16);
    entries.emplace("transport", Value::string(config.transport));
    entries.emplace("host", Value::string(config.host));
    entries.emplace("port", Value::number(config.port));
    // {2, 500000000} is stored as 2.5. The largest timeout becomes 2^64 as a double, which
    // timeout_of_seconds clamps back to the same largest value.
    entries.emplace("timeout",
                    Value::number(static_cast<double>(config.timeout.seconds) +
                                  static_cast<double>(config.timeout.nanoseconds) / 1e9));
    entries.emplace("tls", Value::boolean(config.tls));
    entries.emplace("starttls", Value::boolean(config.starttls));
    entries.emplace("tls_verify", Value::boolean(config.tls_verify));
    entries.emplace("tls_server_name", optional_string(config.tls_server_name));
    entries.emplace("username", optional_string(config.username));
    entries.emplace("password", optional_string(config.password));
    entries.emplace("auth", optional_string(config.auth));
    entries.emplace("smtputf8", Value::boolean(config.smtputf8));
    entries.emplace("allow_insecure_auth", Value::boolean(config.allow_insecure_auth));
    entries.emplace("reject_partial", Value::boolean(config.reject_partial));
    entries.emplace("sendmail_path", optional_string(config.sendmail_path));
    std::vector<Value> arguments;
    arguments.reserve(config.sendmail_args.size());
    for (const std::string& argument : config.sendmail_args)
        arguments.push_back(Value::string(argument));
    entries.emplace("sendmail_args", make_array(Kind::Array, std::move(arguments)));
    return make_dict(Kind::Dict, table);
}

OptionTable config_from_value(const Value& value) {
    const Value& plain = through_cells(value);
    OptionTable options;
    if (plain.is(Kind::Dict) || plain.is(Kind::ReadOnlyDict)) {
        // Entries are copied as they are stored, possibly still in shared cells;
        // OptionReader::find looks through those when an option is read.
        for (const auto& [key, entry] : dict_buffer(plain).entries)
            options.insert_or_assign(key.str(), entry);
    } else if (plain.is(Kind::PairList)) {
        for (const auto& [key, entry] : pair_list_items(plain))
            options.insert_or_assign(key, entry);
    }
    return options;
}

// The mechanism is compared exactly and, unlike the transport, is not lowered during
// normalisation, so "PLAIN" is refused.
Result<void> reject_unsupported_security_options(const MailerConfig& config) {
    if (config.auth && *config.auth != "plain" && *config.auth != "login" &&
        *config.auth != "xoauth2")
        return mail_error(mail_kind::auth,
                          fmt::format("unsupported SMTP auth mechanism '{}'", *config.auth));
    // One of the three is enough to count, which matches authenticate: it starts a login when at
    // least one of them is set.
    bool credentials = config.username || config.password || config.auth;
    if (credentials && !config.tls && !config.starttls && !config.allow_insecure_auth)
        return mail_error(mail_kind::auth,
                          "SMTP authentication without TLS requires allow_insecure_auth: true");
    return {};
}

} // namespace tevo::stdlib::net_smtp
