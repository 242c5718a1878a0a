#pragma once

// The TLS side of an SMTP connection: an OpenSSL client on a connected,
// blocking socket whose read and write time-outs also bound the handshake.
// The server's certificate is verified against the default trust store
// (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and its name checked,
// since OpenSSL checks no name unless told which.

#include "common/result.h"
#include "runtime/stdlib/net_smtp/mailer_config.h"

#include <memory>
#include <string_view>

typedef struct ssl_st SSL;

namespace tevo::stdlib::net_smtp {

class TlsClient {
public:
    // Fails with kind "mail.tls": the context could not be built, or the
    // handshake failed (the certificate or its name included).
    static Result<TlsClient> connect(int socket, const MailerConfig& config);

    // One byte; false at the end of the stream. Errors are the texts of
    // the system or of OpenSSL.
    Result<bool> read_byte(char& byte);
    Result<void> write_all(std::string_view bytes);

private:
    struct SessionFree {
        void operator()(SSL* session) const;
    };

    explicit TlsClient(SSL* session) : m_session(session) {}

    std::unique_ptr<SSL, SessionFree> m_session; // holds its context

};

} // namespace tevo::stdlib::net_smtp
