#include "runtime/stdlib/net_smtp/smtp_stream.h"

#include "common/system_wait.h"
#include "common/utf8.h"
#include "runtime/stdlib/net_smtp/mail_error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <variant>

namespace tevo::stdlib::net_smtp {

namespace {

// Bounds on what a server can make us keep: no reply line or reply grows
// without end.
constexpr size_t kMaxLineBytes = 8192;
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

// As much of the time-out as a socket's time-outs can hold (2^31 KiB
// seconds, over 60,000 years).
std::chrono::microseconds limit_of(const MailTimeout& timeout) {
    constexpr uint64_t kLargest = static_cast<uint64_t>(INT_MAX) * 1024;
    std::chrono::seconds whole(timeout.seconds < kLargest ? timeout.seconds : kLargest);
    return whole + system_wait::rounded_up<std::chrono::microseconds>(std::chrono::nanoseconds(timeout.nanoseconds));
}

Result<void> set_time_outs(int socket, const MailTimeout& timeout) {
    timeval time = system_wait::socket_limit(limit_of(timeout));
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time) != 0 ||
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time) != 0)
        return mail_error(mail_kind::connection, fmt::format("set timeout failed: {}", os_error_text(errno)));
    return {};
}

// A connected, blocking socket, or the system's error number.
std::variant<platform::FileDescriptor, int> connect_one(const addrinfo& address,
                                                        int wait_milliseconds) {
    platform::FileDescriptor socket(
        ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.is_open())
        return errno;
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            return errno;
        pollfd ready{socket.get(), POLLOUT, 0};
        int polled;
        do {
            polled = poll(&ready, 1, wait_milliseconds);
        } while (polled < 0 && errno == EINTR);
        if (polled < 0)
            return errno;
        if (polled == 0)
            return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        if (error != 0)
            return error;
    }
    int flags = fcntl(socket.get(), F_GETFL);
    if (flags < 0 || fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    return socket;
}

Result<platform::FileDescriptor> connect_socket(const MailerConfig& config) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(config.port);
    int status = getaddrinfo(config.host.c_str(), port.c_str(), &hints, &found);
    if (status != 0)
        return connect_failed(status == EAI_SYSTEM ? os_error_text(errno) : std::string(gai_strerror(status)));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    int wait = system_wait::poll_milliseconds(limit_of(config.timeout), std::chrono::milliseconds(INT_MAX));
    int last_error = 0;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        auto attempt = connect_one(*address, wait);
        if (auto* socket = std::get_if<platform::FileDescriptor>(&attempt))
            return std::move(*socket);
        last_error = std::get<int>(attempt);
    }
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

Result<SmtpStream> SmtpStream::connect(const MailerConfig& config) {
    SmtpStream stream(TRY(connect_socket(config)));
    TRY(set_time_outs(stream.m_socket.get(), config.timeout));
    if (config.tls)
        stream.m_tls = TRY(TlsClient::connect(stream.m_socket.get(), config));
    return stream;
}

Result<void> SmtpStream::upgrade_to_tls(const MailerConfig& config) {
    if (m_tls) {
        m_tls.reset();
        return mail_error(mail_kind::tls, "cannot start TLS on an already encrypted SMTP stream");
    }
    m_tls = TRY(TlsClient::connect(m_socket.get(), config));
    return {};
}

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
        if (errno != EINTR)
            return read_failed(os_error_text(errno));
    }
}

Result<void> SmtpStream::read_line(std::string& line) {
    line.clear();
    char byte = 0;
    while (byte != '\n') {
        if (!TRY(read_byte(byte)))
            return mail_error(mail_kind::connection, "SMTP server closed the connection");
        if (line.size() == kMaxLineBytes)
            return invalid_response();
        line.push_back(byte);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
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
        bool continues = line.size() > 3 && line[3] == '-';
        response.lines.push_back(std::move(line));
        if (!continues)
            break;
    }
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
        ssize_t count = ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0) {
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
    line.append(text).append("\r\n");
    TRY(write_all(line));
    return read_response();
}

} // namespace tevo::stdlib::net_smtp
