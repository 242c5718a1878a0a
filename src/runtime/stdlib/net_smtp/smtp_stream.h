#pragma once

// One SMTP connection: a non-blocking TCP socket, plain or under TLS,
// that waits through its SmtpWaiter. Connecting and every wait for a read
// or a write are bounded by the configured time-out. Replies are read one
// byte per read, so nothing past a reply is consumed: the bytes after a
// STARTTLS reply belong to the handshake.

#include "common/result.h"
#include "runtime/platform/file_io.h"
#include "runtime/stdlib/net_smtp/mailer_config.h"
#include "runtime/stdlib/net_smtp/smtp_wait.h"
#include "runtime/stdlib/net_smtp/tls_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_smtp {

struct SmtpResponse {
    // Each line whole (code, separator, text), trailing CR and LF removed.
    std::vector<std::string> lines;
    uint16_t code = 0;

    std::string joined() const;
};

// Passes when the reply has the expected code; otherwise fails with the
// kind and "{step} failed: {reply lines}".
Result<void> expect_code(std::string_view kind, const SmtpResponse& reply, uint16_t expected,
                         std::string_view step);

class SmtpStream {
public:
    // Resolves host and port and connects to the first address that
    // answers within the time-out; with `tls`, the handshake follows.
    static Result<SmtpStream> connect(const MailerConfig& config, SmtpWaiter& waiter);

    // STARTTLS: the same socket, now under TLS.
    Result<void> upgrade_to_tls(const MailerConfig& config);

    Result<SmtpResponse> read_response();
    // The command line with CR LF, then its reply.
    Result<SmtpResponse> command(std::string_view text);
    Result<void> write_all(std::string_view bytes);

private:
    SmtpStream(platform::FileDescriptor socket, SocketWaits waits)
        : m_socket(std::move(socket)), m_waits(waits) {}
    Result<bool> read_byte(char& byte);
    Result<void> read_line(std::string& line);

    platform::FileDescriptor m_socket;
    SocketWaits m_waits;
    std::optional<TlsClient> m_tls; // destroyed before the socket closes
};

} // namespace tevo::stdlib::net_smtp
