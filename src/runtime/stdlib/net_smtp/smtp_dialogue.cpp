// The client side of one SMTP conversation: greeting, EHLO (HELO when the
// server does not know it), STARTTLS, authentication, the envelope, the
// data and QUIT. No pipelining, no retry, no connection reuse.

#include "runtime/stdlib/net_smtp/dot_stuff.h"
#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/net_smtp/mail_send.h"
#include "runtime/stdlib/net_smtp/smtp_auth.h"
#include "runtime/stdlib/net_smtp/smtp_stream.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_smtp {

namespace {

constexpr std::string_view kHello = "EHLO localhost";

// QUIT when the envelope was refused: its reply and any failure no longer
// matter.
void quit(SmtpStream& stream) {
    (void)stream.command("QUIT");
}

// What the server said to the hello, carried on to authentication and the SMTPUTF8 check. After a
// HELO the extensions stay empty, so a required STARTTLS or SMTPUTF8 then fails as not advertised.
struct Hello {
    SmtpResponse reply;
    ServerExtensions extensions;
};

Result<Hello> say_hello(SmtpStream& stream) {
    Hello hello;
    hello.reply = TRY(stream.command(kHello));
    // Only a permanent refusal leads to HELO: a 502 is tried again as HELO, while a 421 falls
    // through to the check below and ends the send.
    if (hello.reply.code >= 500) {
        hello.reply = TRY(stream.command("HELO localhost"));
        TRY(expect_code(mail_kind::connection, hello.reply, 250, "HELO"));
        return hello;
    }
    TRY(expect_code(mail_kind::connection, hello.reply, 250, "EHLO"));
    hello.extensions = ServerExtensions::of(hello.reply.lines);
    return hello;
}

// Replaces what the plain hello learned: a server may list other mechanisms once encrypted, and
// the plain reply was not protected. HELO is no fallback here, so any code but 250 ends the send.
Result<Hello> start_tls(SmtpStream& stream, const MailerConfig& config, const Hello& plain) {
    if (!plain.extensions.has("STARTTLS"))
        return mail_error(mail_kind::tls, "SMTP server did not advertise STARTTLS");
    TRY(expect_code(mail_kind::tls, TRY(stream.command("STARTTLS")), 220, "STARTTLS"));
    TRY(stream.upgrade_to_tls(config));
    Hello hello;
    hello.reply = TRY(stream.command(kHello));
    TRY(expect_code(mail_kind::connection, hello.reply, 250, "EHLO after STARTTLS"));
    hello.extensions = ServerExtensions::of(hello.reply.lines);
    return hello;
}

// Judges RCPT TO replies only; a temporary 450 counts as rejected just as a 550 does.
bool is_accepted(uint16_t code) {
    return code == 250 || code == 251 || code == 252;
}

} // namespace

Result<MailOutcome> send_over_smtp(MailSendSpec spec, SmtpWaiter& waiter) {
    const MailerConfig& config = spec.config;
    TRY(reject_unsupported_security_options(config));
    SmtpStream stream = TRY(SmtpStream::connect(config, waiter));
    TRY(expect_code(mail_kind::connection, TRY(stream.read_response()), 220, "SMTP greeting"));
    Hello hello = TRY(say_hello(stream));
    if (config.starttls)
        hello = TRY(start_tls(stream, config, hello));
    // Comes after STARTTLS, so that with it configured the credentials travel encrypted and the
    // mechanisms are those of the second hello.
    TRY(authenticate(stream, config, hello.reply.lines));
    if (config.smtputf8 && !hello.extensions.has("SMTPUTF8"))
        return mail_error(mail_kind::unsupported, "SMTPUTF8 was requested but not advertised");

    std::string sender =
        fmt::format("MAIL FROM:<{}>{}", spec.envelope_from, config.smtputf8 ? " SMTPUTF8" : "");
    TRY(expect_code(mail_kind::recipient, TRY(stream.command(sender)), 250, "MAIL FROM"));
    MailOutcome outcome;
    // A refused recipient does not stop the loop, but a failed connection does. The order of the
    // envelope is kept in both lists.
    for (const std::string& recipient : spec.envelope_to) {
        SmtpResponse reply = TRY(stream.command(fmt::format("RCPT TO:<{}>", recipient)));
        (is_accepted(reply.code) ? outcome.accepted : outcome.rejected).push_back(recipient);
    }
    if (outcome.accepted.empty()) {
        quit(stream);
        return mail_error(mail_kind::recipient, "all recipients were rejected");
    }
    // Decided before DATA, while nobody has been sent anything: with one of two recipients
    // refused, this fails for both, or else the message goes to the other and the outcome names
    // the refused one.
    if (!outcome.rejected.empty() && config.reject_partial) {
        quit(stream);
        return mail_error(mail_kind::recipient, "one or more recipients were rejected");
    }

    TRY(expect_code(mail_kind::data, TRY(stream.command("DATA")), 354, "DATA"));
    // Nothing more is written before the reply is awaited, so the stuffed text has to bring the
    // closing dot line itself.
    TRY(stream.write_all(dot_stuff(spec.message)));
    SmtpResponse accepted = TRY(stream.read_response());
    TRY(expect_code(mail_kind::data, accepted, 250, "message DATA"));
    // The server has taken the message by now, so a failing QUIT must not turn the send into an
    // error.
    quit(stream);

    outcome.transport = "smtp";
    outcome.response = accepted.joined();
    outcome.message_id = std::move(spec.message_id);
    return outcome;
}

} // namespace tevo::stdlib::net_smtp
