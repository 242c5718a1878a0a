#pragma once

// The TLS side of an SMTP connection: an OpenSSL client on a connected,
// non-blocking socket; each wait for it, in the handshake too, is bounded
// by the time-out.
// The server's certificate is verified against the default trust store
// (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and its name checked,
// since OpenSSL checks no name unless told which.

#include "common/result.h"
#include "runtime/stdlib/net_smtp/mailer_config.h"
#include "runtime/stdlib/net_smtp/smtp_wait.h"

#include <memory>
#include <string_view>

typedef struct ssl_st SSL;

namespace tevo::stdlib::net_smtp {

// A socket, how its waits are made and how long each may last.
struct SocketWaits {
    int socket;
    SmtpWaiter* waiter;
    std::chrono::microseconds limit;
};

class TlsClient {
public:
    // Fails with kind "mail.tls": the context could not be built, or the
    // handshake failed (the certificate or its name included).
    static Result<TlsClient> connect(SocketWaits waits, const MailerConfig& config);

    // One byte; false at the end of the stream. Errors are the texts of
    // the system or of OpenSSL.
    Result<bool> read_byte(char& byte);
    Result<void> write_all(std::string_view bytes);

private:
    struct SessionFree {
        void operator()(SSL* session) const;
    };

    TlsClient(SSL* session, SocketWaits waits) : m_session(session), m_waits(waits) {}
    // After a call that failed with `error` (SSL_get_error): true to call
    // again, the socket being ready for what OpenSSL wants; false when it
    // did not get ready in time, or the call failed for another reason.
    Result<bool> retry_when_ready(int error);

    std::unique_ptr<SSL, SessionFree> m_session; // holds its context
    SocketWaits m_waits;
};

} // namespace tevo::stdlib::net_smtp
