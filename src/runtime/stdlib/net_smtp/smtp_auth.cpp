/*
 * Interprets the server's EHLO reply and logs in on an open SmtpStream. ServerExtensions::of
 * collects the extension keywords in upper case; authenticate goes through the reply lines for the
 * AUTH mechanisms, chooses one and runs its exchange, where each step must get the expected reply
 * code. The lines passed in should be those of the latest EHLO, since a server may offer other
 * mechanisms after STARTTLS.
 */
#include "runtime/stdlib/net_smtp/smtp_auth.h"

#include "common/base64.h"
#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/net_smtp/smtp_stream.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_smtp {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The words of a reply line's text (what follows its code and separator).
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    // Such a line has no room for a three-digit code and its separator, and substr(4) would throw
    // on it.
    if (line.size() < 4)
        return words;
    std::string_view text = line.substr(4);
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_blank(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !is_blank(text[end]))
            ++end;
        // Blanks at the end of the line leave `end` equal to `at`, and no empty word is added.
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string ascii_cased(std::string_view word, bool upper) {
    std::string text(word);
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

absl::flat_hash_set<std::string> advertised_mechanisms(const std::vector<std::string>& lines) {
    absl::flat_hash_set<std::string> mechanisms;
    for (const std::string& line : lines) {
        std::vector<std::string_view> words = words_of(line);
        if (words.empty() || ascii_cased(words[0], true) != "AUTH")
            continue;
        // "250-AUTH PLAIN LOGIN" adds "plain" and "login", in lower case like the names in the
        // configuration. Several AUTH lines add up.
        for (size_t i = 1; i < words.size(); ++i)
            mechanisms.insert(ascii_cased(words[i], false));
    }
    return mechanisms;
}

std::string base64(std::string_view bytes) {
    return base64::encode_bytes(bytes, base64::Alphabet::Standard, true);
}

} // namespace

ServerExtensions ServerExtensions::of(const std::vector<std::string>& reply_lines) {
    ServerExtensions extensions;
    for (const std::string& line : reply_lines) {
        if (line.size() < 5)
            continue;
        std::vector<std::string_view> words = words_of(line);
        // Stored in upper case, so a lookup has to use upper case too.
        if (!words.empty())
            extensions.m_keywords.insert(ascii_cased(words[0], true));
    }
    return extensions;
}

Result<void> authenticate(SmtpStream& stream, const MailerConfig& config,
                          const std::vector<std::string>& hello_lines) {
    // Without login settings nothing is sent, and that counts as success.
    if (!config.username && !config.password && !config.auth)
        return {};
    const std::string user = config.username.value_or("");
    const std::string password = config.password.value_or("");
    absl::flat_hash_set<std::string> advertised = advertised_mechanisms(hello_lines);
    std::string mechanism;
    if (config.auth) {
        // Has to be one of the three names that reject_unsupported_security_options lets through;
        // another one would reach the PLAIN exchange at the end.
        mechanism = *config.auth;
    } else {
        mechanism = "plain";
        // The first of these that the server lists is used: for "LOGIN XOAUTH2" that is "login".
        // If it lists none of the three, "plain" stays and the check below refuses it; if it lists
        // nothing at all, "plain" is tried.
        for (std::string_view candidate : {"plain", "login", "xoauth2"}) {
            if (advertised.contains(std::string(candidate))) {
                mechanism = candidate;
                break;
            }
        }
    }
    // A server that lists no mechanism may still take one.
    if (!advertised.empty() && !advertised.contains(mechanism))
        return mail_error(mail_kind::auth,
                          fmt::format("SMTP server did not advertise AUTH {}", mechanism));

    if (mechanism == "login") {
        // The server asks twice with 334, first for the user name and then for the password, and
        // the text of its prompts is not looked at.
        TRY(expect_code(mail_kind::auth, TRY(stream.command("AUTH LOGIN")), 334, "AUTH LOGIN"));
        TRY(expect_code(mail_kind::auth, TRY(stream.command(base64(user))), 334, "AUTH username"));
        return expect_code(mail_kind::auth, TRY(stream.command(base64(password))), 235,
                           "AUTH password");
    }
    if (mechanism == "xoauth2") {
        // The literal is split after \x01 because the 'a' of "auth" is a hex digit and would be
        // read as part of the escape. The password field carries the bearer token.
        std::string token = fmt::format("user={}\x01"
                                        "auth=Bearer {}\x01\x01",
                                        user, password);
        return expect_code(mail_kind::auth, TRY(stream.command("AUTH XOAUTH2 " + base64(token))),
                           235, "AUTH XOAUTH2");
    }
    std::string plain;
    // The NULs are appended by count, since the literal "\0" would append nothing. The part before
    // the first NUL, the identity to act as, is left empty: user "u" and password "p" give the
    // four bytes NUL, u, NUL, p.
    plain.append(1, '\0').append(user).append(1, '\0').append(password);
    return expect_code(mail_kind::auth, TRY(stream.command("AUTH PLAIN " + base64(plain))), 235,
                       "AUTH PLAIN");
}

} // namespace tevo::stdlib::net_smtp
