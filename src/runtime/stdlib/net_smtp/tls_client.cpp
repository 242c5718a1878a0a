/*
 * Runs the client side of TLS over a socket that someone else owns and connected. Connecting
 * builds a context and a session, sets the name to verify and completes the handshake; afterwards
 * bytes are read and written through the session. Handshake, read and write share one pattern:
 * clear the error state, call OpenSSL, keep errno, then let retry_when_ready decide whether to
 * wait and call again. OpenSSL's error queue belongs to the thread, not the session, which is why
 * it is cleared before each attempt.
 */
#include "runtime/stdlib/net_smtp/tls_client.h"

#include "common/process_environment.h"
#include "runtime/platform/openssl_library.h"
#include "runtime/stdlib/net_smtp/mail_error.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

namespace tevo::stdlib::net_smtp {

namespace {

// Everything on this thread's OpenSSL error queue, oldest first; the
// queue is left empty.
std::string openssl_errors() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}

// Why an SSL call failed: OpenSSL's errors, else the system's.
std::string failure_text(SSL* session, int result, int os_error) {
    // Asked before the queue is emptied, since SSL_get_error looks at the queue too. A time-out
    // has no queued error and ends in the last line, as "TLS error 2" when OpenSSL wanted to read.
    int error = SSL_get_error(session, result);
    std::string text = openssl_errors();
    if (!text.empty())
        return text;
    if (error == SSL_ERROR_SYSCALL && os_error != 0)
        return os_error_text(os_error);
    if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN)
        return "unexpected end of stream";
    return fmt::format("TLS error {}", error);
}

bool is_ip_literal(const std::string& name) {
    // Sixteen bytes hold an IPv6 address; an IPv4 one fills four of them.
    unsigned char address[16];
    return inet_pton(AF_INET, name.c_str(), address) == 1 ||
           inet_pton(AF_INET6, name.c_str(), address) == 1;
}

TevoCoreError setup_failed() {
    return mail_error(mail_kind::tls, fmt::format("TLS setup failed: {}", openssl_errors()));
}

// The name to check and to send: an address is checked as an address and
// never sent as a server name.
Result<void> set_peer_name(SSL* session, const MailerConfig& config) {
    // A configured server name replaces the host both in the name sent and in the check. Without
    // tls_verify the name is still sent, as servers may choose their certificate by it.
    const std::string& name = config.tls_server_name ? *config.tls_server_name : config.host;
    if (is_ip_literal(name)) {
        if (config.tls_verify &&
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), name.c_str()) != 1)
            return setup_failed();
        return {};
    }
    if (!name.empty() && SSL_set_tlsext_host_name(session, name.c_str()) != 1)
        return setup_failed();
    if (config.tls_verify) {
        // "*.example.com" still matches a host below that domain, but a partial pattern such as
        // "mx*.example.com" does not.
        SSL_set_hostflags(session, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(session, name.c_str()) != 1)
            return setup_failed();
    }
    return {};
}

SSL_CTX* new_context(bool verify) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return nullptr;
    // Servers often close without a TLS goodbye. With this option such an end reads as an ordinary
    // end of stream, not as a protocol error.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (!verify) {
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        return context;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // OpenSSL reads SSL_CERT_FILE and SSL_CERT_DIR here.
    process_environment::ReadGuard guard;
    // On failure the errors stay queued after the context is freed, for setup_failed to report.
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

} // namespace

void TlsClient::SessionFree::operator()(SSL* session) const {
    // Frees the session but leaves the socket open, as SSL_set_fd does not hand over its
    // ownership. No closing alert is sent, so nothing here waits.
    SSL_free(session);
}

Result<TlsClient> TlsClient::connect(SocketWaits waits, const MailerConfig& config) {
    TRY(platform::require_libssl());
    // Leftovers of earlier work on this thread would otherwise show up in the text of
    // setup_failed.
    ERR_clear_error();
    SSL_CTX* context = new_context(config.tls_verify);
    if (!context)
        return setup_failed();
    SSL* session = SSL_new(context);
    SSL_CTX_free(context); // the session holds it now
    if (!session)
        return setup_failed();
    // Owns the session from here on, so each return below frees it.
    TlsClient client(session, waits);
    if (SSL_set_fd(session, waits.socket) != 1)
        return setup_failed();
    TRY(set_peer_name(session, config));
    int result;
    int os_error;
    do {
        ERR_clear_error();
        errno = 0;
        result = SSL_connect(session);
        // Kept before the wait in the loop condition can overwrite errno.
        os_error = errno;
    } while (result != 1 && TRY(client.retry_when_ready(SSL_get_error(session, result))));
    if (result != 1) {
        std::string text = failure_text(session, result, os_error);
        // The queued error says only that verification failed; the verdict adds why, such as an
        // expired certificate.
        long verdict = SSL_get_verify_result(session);
        if (verdict != X509_V_OK)
            text += fmt::format(" ({})", X509_verify_cert_error_string(verdict));
        return mail_error(mail_kind::tls, fmt::format("TLS handshake failed: {}", text));
    }
    return client;
}

Result<bool> TlsClient::retry_when_ready(int error) {
    // What is wanted need not match the call: a read may have to write first, and the other way
    // round.
    short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                   : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                   : 0;
    if (events == 0)
        return false;
    if (TRY(m_waits.waiter->ready(m_waits.socket, events, m_waits.limit)))
        return true;
    // The error queue is the thread's, and other sends ran while this one
    // waited: a time-out reports only what it wanted.
    ERR_clear_error();
    return false;
}

Result<bool> TlsClient::read_byte(char& byte) {
    for (;;) {
        ERR_clear_error();
        errno = 0;
        // Tried before any wait: a whole record is decrypted at once, so bytes may lie ready in
        // the session while poll sees nothing on the socket.
        int result = SSL_read(m_session.get(), &byte, 1);
        if (result == 1)
            return true;
        int os_error = errno;
        int error = SSL_get_error(m_session.get(), result);
        if (error == SSL_ERROR_ZERO_RETURN)
            return false;
        if (error == SSL_ERROR_SYSCALL && os_error == EINTR)
            continue;
        // No system error and nothing queued: the connection ended without a TLS goodbye, which
        // counts as the end of the stream.
        if (error == SSL_ERROR_SYSCALL && os_error == 0 && ERR_peek_error() == 0)
            return false;
        if (TRY(retry_when_ready(error)))
            continue;
        return TevoCoreError::io(failure_text(m_session.get(), result, os_error));
    }
}

Result<void> TlsClient::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ERR_clear_error();
        errno = 0;
        // SSL_write takes its length as an int, hence the cap. After a wait OpenSSL demands the
        // same bytes and length again, which holds because `bytes` moves on only after success.
        int result = SSL_write(m_session.get(), bytes.data(),
                               static_cast<int>(std::min<size_t>(bytes.size(), 1 << 30)));
        if (result > 0) {
            bytes.remove_prefix(static_cast<size_t>(result));
            continue;
        }
        int os_error = errno;
        int error = SSL_get_error(m_session.get(), result);
        if (error == SSL_ERROR_SYSCALL && os_error == EINTR)
            continue;
        if (TRY(retry_when_ready(error)))
            continue;
        return TevoCoreError::io(failure_text(m_session.get(), result, os_error));
    }
    return {};
}

} // namespace tevo::stdlib::net_smtp
