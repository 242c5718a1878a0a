// The sendmail transport: the message goes to the program's standard
// input, as serialised (sendmail does its own dot handling with "-i").
// The recipients follow "--", so that none of them is read as an option.

#include "runtime/stdlib/net_smtp/sendmail.h"

#include "common/process_environment.h"
#include "common/utf8.h"
#include "runtime/platform/pipe_traffic.h"
#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/net_smtp/mail_send.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace tevo::stdlib::net_smtp {

namespace {

// The order is the order of preference: the first usable location is taken.
constexpr const char* kSendmailLocations[] = {"/usr/sbin/sendmail", "/usr/lib/sendmail",
                                              "/sbin/sendmail", "/usr/bin/sendmail"};
// Counted in decoded characters, not in bytes.
constexpr size_t kErrorCharacters = 4096;

std::vector<std::string> sendmail_arguments(const std::string& program, const MailSendSpec& spec) {
    std::vector<std::string> argv;
    argv.reserve(spec.config.sendmail_args.size() + spec.envelope_to.size() + 6);
    argv.push_back(program);
    // The configured arguments come before the fixed ones, because after "--" they would be taken
    // as recipients. With "-v" configured the result is: program, "-v", "-i", "-f", sender, "--",
    // recipients.
    argv.insert(argv.end(), spec.config.sendmail_args.begin(), spec.config.sendmail_args.end());
    // Without "-i" a line holding a single dot would end the message early. "-f" sets the envelope
    // sender.
    argv.insert(argv.end(), {"-i", "-f", spec.envelope_from, "--"});
    argv.insert(argv.end(), spec.envelope_to.begin(), spec.envelope_to.end());
    return argv;
}

// The first characters of what the program said, lossily decoded.
std::string error_excerpt(std::string_view errors) {
    // Decoding comes before the cut, so a character of several bytes is never split at the limit.
    std::u32string characters = utf8::decode_lossy(errors);
    if (characters.size() > kErrorCharacters)
        characters.resize(kErrorCharacters);
    return utf8::encode(characters);
}

TevoCoreError process_error(std::string_view what, std::string_view reason) {
    return mail_error(mail_kind::process, fmt::format("sendmail {}: {}", what, reason));
}

} // namespace

std::optional<std::string> default_sendmail_path() {
    for (const char* location : kSendmailLocations) {
        struct stat status;
        // One execute bit of the three is enough. Whether this process may run the program shows
        // when it is started.
        if (::stat(location, &status) == 0 && S_ISREG(status.st_mode) &&
            (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
            return std::string(location);
    }
    return std::nullopt;
}

Result<MailOutcome> send_through_sendmail(MailSendSpec spec) {
    // A configured path is used without being probed; if it is wrong, the error comes from
    // starting the child.
    std::optional<std::string> program = spec.config.sendmail_path;
    if (!program)
        program = default_sendmail_path();
    if (!program)
        return mail_error(mail_kind::unsupported,
                          "sendmail transport is unavailable; configure sendmail_path");

    platform::ChildSpec child;
    child.argv = sendmail_arguments(*program, spec);
    child.environment = process_environment::entries();
    child.input = platform::Stdio::Pipe;
    // What the program prints on standard output is discarded, while its standard error is kept
    // for the error message.
    child.output = platform::Stdio::Null;
    child.errors = platform::Stdio::Pipe;
    Result<platform::SpawnedChild> started = platform::spawn_child(child);
    if (started.is_error())
        return process_error("failed to start", started.error().message());
    platform::SpawnedChild running = started.release_value();

    std::string unused_output;
    std::string errors;
    using Ending = platform::PipeTraffic::Ending;
    Ending ending = platform::exchange_with(running, spec.message, platform::InputUse::AllOfIt,
                                            unused_output, errors);
    if (ending.kind == Ending::Kind::InputFailed) {
        // The program may still end on its own; it is not ours to kill.
        platform::reap_in_background(std::move(running.process));
        return process_error("stdin failed", os_error_text(ending.os_error));
    }
    // A failed read of the child's output takes precedence over the wait's own error; both are
    // reported as "wait failed".
    int wait_error =
        ending.kind == Ending::Kind::ReadFailed ? ending.os_error : running.process.wait_error();
    if (wait_error != 0)
        return process_error("wait failed", os_error_text(wait_error));

    int status = running.process.wait_status();
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal is reported
    // as -1. Exit code 75 with "queue full" on standard error gives "sendmail exited with status
    // 75: queue full".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::string said = errors.empty() ? std::string() : ": " + error_excerpt(errors);
        return mail_error(mail_kind::process,
                          fmt::format("sendmail exited with status {}{}", code, said));
    }
    MailOutcome outcome;
    outcome.transport = "sendmail";
    // Exit 0 covers the message as a whole, with no verdict per recipient, so every recipient is
    // listed as accepted and `rejected` stays empty.
    outcome.accepted = std::move(spec.envelope_to);
    outcome.response = "sendmail exit 0";
    outcome.message_id = std::move(spec.message_id);
    return outcome;
}

} // namespace tevo::stdlib::net_smtp
