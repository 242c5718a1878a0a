/*
 * Opens the TCP connection for a send, optionally puts TLS on it, and exchanges command lines and
 * replies over it. Connecting resolves the host, tries its addresses in turn and keeps the first
 * socket that connects. A command is written whole and its reply then read, line by line and byte
 * by byte; reads and writes go to the TLS session when there is one, else straight to the socket.
 * The socket never blocks: a call that would block waits through the shared SmtpWaiter and is then
 * repeated.
 */
#include "runtime/stdlib/net_smtp/smtp_stream.h"

#include "common/system_wait.h"
#include "common/utf8.h"
#include "runtime/stdlib/net_smtp/mail_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <variant>

namespace tevo::stdlib::net_smtp {

namespace {

// Bounds on what a server can make us keep: no reply line or reply grows
// without end.
constexpr size_t kMaxLineBytes = 8192;
// Checked before another line is read: 1000 lines pass, and a reply that goes on after them is
// refused.
constexpr size_t kMaxReplyLines = 1000;

TevoCoreError invalid_response() {
    return mail_error(mail_kind::connection, "SMTP server returned an invalid response");
}

TevoCoreError connect_failed(std::string_view reason) {
    return mail_error(mail_kind::connection, fmt::format("could not connect: {}", reason));
}

TevoCoreError read_failed(std::string_view reason) {
    return mail_error(mail_kind::connection, fmt::format("SMTP read failed: {}", reason));
}

TevoCoreError write_failed(std::string_view reason) {
    return mail_error(mail_kind::connection, fmt::format("SMTP write failed: {}", reason));
}

// The time-out in whole microseconds, one at least, and at most 2^31 KiB
// seconds (over 60,000 years), which microseconds hold.
std::chrono::microseconds limit_of(const MailTimeout& timeout) {
    // Clamped before the conversion to a signed count, so a huge setting cannot turn negative or
    // overflow when microseconds are added. A time-out of zero comes out as one microsecond.
    constexpr uint64_t kLargest = static_cast<uint64_t>(INT_MAX) * 1024;
    std::chrono::seconds whole(timeout.seconds < kLargest ? timeout.seconds : kLargest);
    auto limit = whole + system_wait::rounded_up<std::chrono::microseconds>(
                             std::chrono::nanoseconds(timeout.nanoseconds));
    return std::max(limit, std::chrono::microseconds(1));
}

// The addresses of a host and port, from the system's resolver. A name
// lookup may block: it runs where the waiter lets work block, and owns
// its input and output, so that an abandoned send may go first. A numeric
// address needs no lookup and is read at once.
struct NameLookup {
    std::string host;
    std::string port;
    addrinfo* found = nullptr;
    int status = 0;
    int os_error = 0;

    // False only when a numeric reading was asked for and the host is not a numeric address, which
    // calls for a real lookup. Other failures return true and stay in `status` for the caller.
    bool run(int flags) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = flags;
        status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        // Saved at once, on the thread that made the call: errno belongs to the thread, and the
        // lookup may run on another one than the code that reports it.
        os_error = errno;
        return !(flags & AI_NUMERICHOST) || status != EAI_NONAME;
    }
    ~NameLookup() {
        if (found)
            freeaddrinfo(found);
    }
};

Result<std::shared_ptr<NameLookup>> look_up(const MailerConfig& config, SmtpWaiter& waiter) {
    auto lookup = std::make_shared<NameLookup>();
    lookup->host = config.host;
    lookup->port = std::to_string(config.port);
    if (!lookup->run(AI_NUMERICHOST))
        TRY(waiter.blocking([lookup] { lookup->run(0); }));
    if (lookup->status != 0)
        return connect_failed(lookup->status == EAI_SYSTEM
                                  ? os_error_text(lookup->os_error)
                                  : std::string(gai_strerror(lookup->status)));
    return lookup;
}

// A connected socket, or the system's error number.
using Attempt = std::variant<platform::FileDescriptor, int>;

// An Attempt holding an error number means that the next address may be tried. An error Result
// comes from the waiter and ends the whole send.
Result<Attempt> connect_one(const addrinfo& address, SmtpWaiter& waiter,
                            std::chrono::microseconds limit) {
    platform::FileDescriptor socket(
        ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.is_open())
        return Attempt(errno);
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            return Attempt(errno);
        // A non-blocking connect finishes in the background, and the socket turns writable when it
        // has succeeded or failed. Being ready is therefore no proof of success: SO_ERROR below
        // tells which it was.
        if (!TRY(waiter.ready(socket.get(), POLLOUT, limit)))
            return Attempt(ETIMEDOUT);
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return Attempt(errno);
        if (error != 0)
            return Attempt(error);
    }
    return Attempt(std::move(socket));
}

Result<platform::FileDescriptor> connect_socket(const MailerConfig& config, SmtpWaiter& waiter) {
    std::shared_ptr<NameLookup> lookup = TRY(look_up(config, waiter));
    int last_error = 0;
    for (const addrinfo* address = lookup->found; address; address = address->ai_next) {
        // Each address gets the full time-out, so two silent addresses at 30 seconds each can take
        // 60 seconds.
        auto attempt = TRY(connect_one(*address, waiter, limit_of(config.timeout)));
        if (auto* socket = std::get_if<platform::FileDescriptor>(&attempt))
            return std::move(*socket);
        last_error = std::get<int>(attempt);
    }
    // A failed attempt leaves a non-zero number, so zero means that the list was empty. Otherwise
    // the error of the last address tried is reported.
    if (last_error == 0)
        return connect_failed("could not resolve to any addresses");
    return connect_failed(os_error_text(last_error));
}

} // namespace

std::string SmtpResponse::joined() const {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text.push_back('\n');
        text += line;
    }
    return text;
}

Result<void> expect_code(std::string_view kind, const SmtpResponse& reply, uint16_t expected,
                         std::string_view step) {
    if (reply.code == expected)
        return {};
    return mail_error(kind, fmt::format("{} failed: {}", step, reply.joined()));
}

Result<SmtpStream> SmtpStream::connect(const MailerConfig& config, SmtpWaiter& waiter) {
    platform::FileDescriptor socket = TRY(connect_socket(config, waiter));
    // Takes the descriptor's number before the socket is moved into the stream; the stream still
    // owns it, and the waits only refer to it.
    SocketWaits waits{socket.get(), &waiter, limit_of(config.timeout)};
    SmtpStream stream(std::move(socket), waits);
    if (config.tls)
        stream.m_tls = TRY(TlsClient::connect(waits, config));
    return stream;
}

Result<void> SmtpStream::upgrade_to_tls(const MailerConfig& config) {
    if (m_tls) {
        m_tls.reset();
        return mail_error(mail_kind::tls, "cannot start TLS on an already encrypted SMTP stream");
    }
    m_tls = TRY(TlsClient::connect(m_waits, config));
    return {};
}

// False when the server has closed its side, which is not yet an error here; read_line makes it
// one, since a reply was due.
Result<bool> SmtpStream::read_byte(char& byte) {
    if (m_tls) {
        Result<bool> read = m_tls->read_byte(byte);
        if (read.is_error())
            return read_failed(read.error().message());
        return read;
    }
    for (;;) {
        ssize_t count = ::recv(m_socket.get(), &byte, 1, 0);
        if (count == 1)
            return true;
        if (count == 0)
            return false;
        // Reading comes first and waiting only when there is nothing to read. After the wait the
        // loop reads again, because readiness may also mean an error or a hang-up.
        if (errno == EAGAIN) {
            if (!TRY(m_waits.waiter->ready(m_socket.get(), POLLIN, m_waits.limit)))
                return read_failed(os_error_text(EAGAIN)); // as a socket's own time-out reports it
        } else if (errno != EINTR) {
            return read_failed(os_error_text(errno));
        }
    }
}

Result<void> SmtpStream::read_line(std::string& line) {
    line.clear();
    char byte = 0;
    while (byte != '\n') {
        if (!TRY(read_byte(byte)))
            return mail_error(mail_kind::connection, "SMTP server closed the connection");
        // The limit counts the line ending: 8190 characters with CR LF just fit, and one byte more
        // is refused.
        if (line.size() == kMaxLineBytes)
            return invalid_response();
        line.push_back(byte);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // Reply text ends up in error messages and in the outcome, so bytes that are not UTF-8 are
    // replaced rather than passed on.
    if (!utf8::is_valid(line))
        line = utf8::encode(utf8::decode_lossy(line));
    return {};
}

Result<SmtpResponse> SmtpStream::read_response() {
    SmtpResponse response;
    std::string line;
    for (;;) {
        if (response.lines.size() == kMaxReplyLines)
            return invalid_response();
        TRY(read_line(line));
        // In "250-SIZE" the hyphen after the code announces another line; "250 OK" or a bare "250"
        // ends the reply.
        bool continues = line.size() > 3 && line[3] == '-';
        response.lines.push_back(std::move(line));
        if (!continues)
            break;
    }
    // The loop has stored at least one line, so front() exists. The code comes from this line
    // alone; three digits give at most 999, which fits.
    const std::string& first = response.lines.front();
    if (first.size() < 3)
        return invalid_response();
    uint16_t code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (first[i] < '0' || first[i] > '9')
            return invalid_response();
        code = static_cast<uint16_t>(code * 10 + (first[i] - '0'));
    }
    response.code = code;
    return response;
}

Result<void> SmtpStream::write_all(std::string_view bytes) {
    if (m_tls) {
        Result<void> written = m_tls->write_all(bytes);
        if (written.is_error())
            return write_failed(written.error().message());
        return {};
    }
    while (!bytes.empty()) {
        // The kernel may take only part of the bytes; the rest goes round again. MSG_NOSIGNAL
        // turns a write to a closed connection into EPIPE instead of a SIGPIPE that could end the
        // process.
        ssize_t count = ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EAGAIN) {
                if (!TRY(m_waits.waiter->ready(m_socket.get(), POLLOUT, m_waits.limit)))
                    return write_failed(os_error_text(EAGAIN));
                continue;
            }
            if (errno == EINTR)
                continue;
            return write_failed(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return {};
}

Result<SmtpResponse> SmtpStream::command(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    // Text and line ending are joined first, so that a command goes out in one write where the
    // socket takes it.
    line.append(text).append("\r\n");
    TRY(write_all(line));
    return read_response();
}

} // namespace tevo::stdlib::net_smtp
