/*
 * Turns a Mailer and the arguments of a send into a MailSendSpec, failing before a transport is
 * started. The stored configuration comes first, with the per-send options laid over it; the
 * merged result is then checked for its login settings and against the runtime policy. After that
 * the envelope is rendered and validated, and the headers and body are serialised. The order
 * matters, since a per-send option can change the transport, the TLS settings or smtputf8, on
 * which the later checks depend.
 */
#include "runtime/stdlib/net_smtp/prepare_send.h"

#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo::stdlib::net_smtp {

namespace {

bool is_ascii(std::string_view text) {
    // Where char is signed, the bytes of a non-ASCII character are negative and would pass `<
    // 0x80` without the cast.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal takes the length from `left` and would
    // otherwise read past a shorter `right`.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

// Printable ASCII without space and colon. A colon would end the name early, and a CR or LF would
// end the line.
bool is_header_name_byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 33 && byte <= 126 && byte != ':';
}

bool is_text_value(const Value& value) {
    return value.is(Kind::String) || value.is(Kind::BinaryString);
}

Result<void> append_header(SerializedMessage& message, std::string_view name, const Value& stored) {
    if (name.empty())
        return mail_error(mail_kind::invalid_headers, "header name must not be empty");
    if (!std::all_of(name.begin(), name.end(), is_header_name_byte))
        return mail_error(mail_kind::invalid_headers,
                          fmt::format("invalid header name '{}'", name));
    const Value& value = through_cells(stored);
    if (!is_text_value(value))
        return mail_error(mail_kind::invalid_headers,
                          fmt::format("header '{}' expects String or BinaryString, got {}", name,
                                      value.type_name()));
    std::string_view bytes = value.text();
    // Either character alone is enough to refuse the value, so a header that is already folded
    // over several lines is refused too.
    if (bytes.find_first_of("\r\n") != std::string_view::npos)
        return mail_error(mail_kind::invalid_headers,
                          fmt::format("header '{}' value must not contain CR or LF", name));
    message.bytes.append(name).append(": ").append(bytes).append("\r\n");
    // The first Message-ID is the one reported; a later duplicate is still written to the message.
    // The reported copy is decoded lossily and so is valid UTF-8, while the bytes that travel stay
    // as given.
    if (!message.message_id && equals_ignoring_ascii_case(name, "Message-ID"))
        message.message_id = utf8::encode(utf8::decode_lossy(bytes));
    return {};
}

// A value that is not an Array is one recipient, rendered whole: a text with commas is not split.
// An empty Array is refused, which keeps `envelope_to` from being empty.
Result<std::vector<std::string>> envelope_recipients(const Value& given) {
    const Value& value = through_cells(given);
    std::vector<std::string> recipients;
    if (value.is(Kind::Array) || value.is(Kind::ReadOnlyArray)) {
        const ArrayItems& items = array_items(value);
        if (items.empty())
            return mail_error(mail_kind::invalid_address,
                              "at least one envelope recipient is required");
        recipients.reserve(items.size());
        for (const Value& item : items)
            recipients.push_back(item.render());
    } else {
        recipients.push_back(value.render());
    }
    // One invalid recipient fails the whole send; none is dropped silently.
    for (const std::string& recipient : recipients)
        TRY(validate_address(recipient));
    return recipients;
}

// Policy can change after the import (a `deny_` property), so every send
// asks again for what its transport reaches.
Result<void> require_transport_allowed(NativeRuntime& runtime, const MailerConfig& config) {
    // sendmail starts a process and needs `proc`, while smtp needs `net`. The two-way choice
    // relies on read_transport having let through no other name.
    bool through_sendmail = config.transport == "sendmail";
    if (runtime.is_denied(through_sendmail ? Capability::proc : Capability::net))
        return mail_error(
            mail_kind::unsupported,
            fmt::format("{} transport is denied by runtime policy", config.transport));
    return {};
}

} // namespace

Result<MailerConfig> mailer_config(const Value& mailer) {
    OptionTable options;
    if (mailer.is(Kind::Object)) {
        static const Symbol config_field = Symbol::intern("_config");
        if (const Value* stored = mailer.as<ObjectValue>()->find_field(config_field)) {
            // Fields keep composites in shared cells: the Dict is inside.
            const Value& config = through_cells(*stored);
            if (config.is(Kind::Dict))
                options = config_from_value(config);
        }
    }
    // With no stored Dict the table is empty, and normalising it gives the defaults.
    return normalize_config(options);
}

Result<void> validate_address(std::string_view address) {
    if (address.empty())
        return mail_error(mail_kind::invalid_address, "envelope address must not be empty");
    for (char c : address) {
        // Bytes from 128 up pass here. Whether non-ASCII addresses are allowed depends on
        // smtputf8, which prepare_send checks.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            return mail_error(mail_kind::invalid_address,
                              "envelope address contains a control character");
    }
    if (address.find_first_of("<>") != std::string_view::npos)
        return mail_error(mail_kind::invalid_address,
                          "envelope address must not contain angle brackets");
    return {};
}

Result<SerializedMessage> serialize_message(const Value& given_headers, const Value& given_body) {
    const Value& headers = through_cells(given_headers);
    if (!headers.is(Kind::PairList))
        return mail_error(mail_kind::invalid_headers,
                          fmt::format("headers expects PairList, got {}", headers.type_name()));
    const Value& body = through_cells(given_body);
    // A String is refused as well as other types: the body is sent byte for byte. The failure is a
    // Type exception and not a mail error.
    if (!body.is(Kind::BinaryString))
        return TevoCoreError::thrown_exception(
            ExceptionClass::Type,
            fmt::format("Mailer.send body expects BinaryString, got {}", body.type_name()));
    SerializedMessage message;
    const auto& pairs = pair_list_items(headers);
    // The 2 is the CR LF of the empty line, and the 4 per header is ": " plus CR LF: "To" with the
    // value "abc" takes 2 + 4 + 3 = 9 bytes. A value that is not text counts as 0 here, and
    // append_header then refuses it.
    size_t size = body.text().size() + 2;
    for (const auto& [name, value] : pairs)
        size += name.size() + 4 +
                (is_text_value(through_cells(value)) ? through_cells(value).text().size() : 0);
    message.bytes.reserve(size);
    for (const auto& [name, value] : pairs)
        TRY(append_header(message, name, value));
    message.bytes.append("\r\n").append(body.text());
    return message;
}

Result<MailSendSpec> prepare_send(NativeRuntime& runtime, const Value& mailer,
                                  const Positional& arguments) {
    if (arguments.size() < 4)
        return mail_error(mail_kind::invalid_address,
                          "Mailer.send expects envelope_from, envelope_to, headers, and body");
    MailerConfig config = TRY(mailer_config(mailer));
    if (arguments.size() > 4) {
        // The merge works on the table form, so a per-send option replaces just its own key and
        // goes through the same normalisation as the constructor's options. With port 25 stored, a
        // per-send port of 465 gives 465 for this send, and the Mailer's own field stays as it
        // was.
        OptionTable options = config_from_value(config_to_value(config));
        for (auto& [key, value] : config_from_value(arguments[4]))
            options.insert_or_assign(key, std::move(value));
        config = TRY(normalize_config(options));
    }
    // Both checks look at the merged configuration. Run before the merge, they would miss a
    // per-send option that turns TLS off or switches the transport.
    TRY(reject_unsupported_security_options(config));
    TRY(require_transport_allowed(runtime, config));

    MailSendSpec spec;
    spec.envelope_from = arguments[0].render();
    TRY(validate_address(spec.envelope_from));
    spec.envelope_to = TRY(envelope_recipients(arguments[1]));
    // This concerns the envelope alone; non-ASCII bytes in header values or the body do not need
    // smtputf8.
    if (!config.smtputf8 &&
        (!is_ascii(spec.envelope_from) ||
         !std::all_of(spec.envelope_to.begin(), spec.envelope_to.end(),
                      [](const std::string& address) { return is_ascii(address); })))
        return mail_error(mail_kind::invalid_address,
                          "non-ASCII envelope addresses require smtputf8: true");
    SerializedMessage message = TRY(serialize_message(arguments[2], arguments[3]));
    spec.message = std::move(message.bytes);
    spec.message_id = std::move(message.message_id);
    // Moved last, because the checks above still read `config`.
    spec.config = std::move(config);
    return spec;
}

} // namespace tevo::stdlib::net_smtp
