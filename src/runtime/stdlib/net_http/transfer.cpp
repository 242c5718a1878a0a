// The exchange itself, on libcurl: one easy handle and one multi handle per
// request, kept for its attempts and redirects and then released, so that
// nothing (connections, cookies, sessions) carries over to the next
// request. Redirects are followed here rather than by curl, so that the
// method after a 303, the headers kept for another host and the schemes
// allowed are decided in one place.

#include "runtime/stdlib/net_http/transfer.h"

#include "common/ascii.h"
#include "common/error.h"
#include "common/system_wait.h"
#include "runtime/platform/file_replacement.h"
#include "runtime/stdlib/net_http/content_length.h"
#include "runtime/stdlib/net_http/curl_library.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <memory>
#include <poll.h>
#include <string.h>

namespace tevo::stdlib::net_http {

TransferRequest::~TransferRequest() {
    explicit_bzero(identity_key_pem.data(), identity_key_pem.size());
}

bool is_http_token(std::string_view text) {
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) ==
                          std::string_view::npos)
            return false;
    }
    return true;
}

namespace {

using Clock = Transfer::Clock;

// The longest wait between two turns: curl is looked at again then even
// when it asked for nothing.
constexpr std::chrono::seconds kLongestWait{1};
// How many times one turn lets curl go on at once.
constexpr int kActionsPerTurn = 16;

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A header value reaches scripts only when it is printable ASCII (or tabs).
std::string shown_header_value(std::string_view value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return {};
    return std::string(value);
}

// What one hop received, filled by curl's callbacks.
struct HopState {
    long status = 0;
    HeaderList headers;
    bool headers_complete = false;
    std::string body;
    ContentLength content_length;
    bool content_length_refused = false;
};

// 1xx, 204 and 304 answers have no body, whatever their fields say:
// curl does not read their Content-Length, and neither is it judged here.
bool has_framed_body(long status) {
    return status >= 200 && status != 204 && status != 304;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<HopState*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line: a 1xx answer before it, or the next hop.
        hop->headers.clear();
        hop->headers_complete = false;
        hop->content_length = {};
        size_t blank = line.find(' ');
        hop->status = 0;
        for (size_t i = blank == std::string_view::npos ? line.size() : blank + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            hop->status = hop->status * 10 + (line[i] - '0');
    } else if (line == "\r\n" || line == "\n") {
        hop->headers_complete = hop->status >= 200;
    } else if (!line.empty() && line.front() != ' ' && line.front() != '\t') {
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            for (char& c : name)
                c = ascii::to_lower(c);
            std::string_view value = trim_blanks(line.substr(colon + 1));
            if (name == "content-length" && !hop->headers_complete &&
                has_framed_body(hop->status) && !hop->content_length.add(value)) {
                hop->content_length_refused = true;
                return 0; // curl ends the transfer
            }
            hop->headers.emplace_back(std::move(name), shown_header_value(value));
        }
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<HopState*>(user);
    hop->body.append(data, size * count);
    return size * count;
}

// Extra trust roots join the ones curl loaded; every call here goes to
// the OpenSSL that curl itself uses.
struct ExtraRoots {
    const CurlApi* curl;
    const std::string* pem;
};

CURLcode add_extra_roots(CURL*, void* ssl_context, void* user) {
    const auto* roots = static_cast<const ExtraRoots*>(user);
    const CurlApi& curl = *roots->curl;
    X509_STORE* store = curl.SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    BIO* bio = curl.BIO_new_mem_buf(roots->pem->data(), static_cast<int>(roots->pem->size()));
    if (!store || !bio)
        return CURLE_SSL_CERTPROBLEM;
    while (X509* certificate = curl.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        curl.X509_STORE_add_cert(store, certificate); // a root already there is no error
        curl.X509_free(certificate);
    }
    curl.BIO_free(bio);
    return CURLE_OK;
}

struct SlistDeleter {
    const CurlApi* curl;
    void operator()(curl_slist* list) const { curl->curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

std::string lower_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii::to_lower(c);
    return out;
}

// The scheme, host and port of an absolute URL, for telling hosts apart.
std::string origin_of(const CurlApi& curl, const std::string& url) {
    CURLU* handle = curl.curl_url();
    std::string origin;
    if (handle && curl.curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
            if (curl.curl_url_get(handle, part, &text, flags) == CURLUE_OK) {
                origin += lower_text(text);
                curl.curl_free(text);
            }
            origin += '|';
        }
    }
    if (handle)
        curl.curl_url_cleanup(handle);
    return origin;
}

// One request as it goes out on one hop; redirects change it.
struct Hop {
    std::string url;
    std::string method;
    const std::string* body = nullptr;
    HeaderList headers;
};

bool has_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key == name)
            return true;
    return false;
}

void erase_header(HeaderList& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& header) { return header.first == name; });
}

} // namespace

// The exchange behind a Transfer, on curl's multi interface: curl tells
// through its callbacks which sockets it waits on and when it wants to be
// looked at again, and each turn hands it what is ready.
class Exchange {
public:
    Exchange(const CurlApi& curl, const TransferRequest& request)
        : m_curl(curl), m_request(request), m_roots{&curl, &request.ca_pem} {}
    ~Exchange() {
        if (m_in_flight)
            m_curl.curl_multi_remove_handle(m_multi, m_easy);
        if (m_easy)
            m_curl.curl_easy_cleanup(m_easy);
        if (m_multi)
            m_curl.curl_multi_cleanup(m_multi);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool advance(Transfer::Waits& waits) {
        if (!m_started) {
            m_started = true;
            start();
        }
        for (int actions = 0; !m_done && actions < kActionsPerTurn; ++actions) {
            if (!act_on_ready())
                break;
            take_finished_hop();
        }
        if (m_done)
            return true;
        waits.descriptors = m_sockets;
        Clock::time_point latest = Clock::now() + kLongestWait;
        waits.until = m_timer && *m_timer < latest ? *m_timer : latest;
        return false;
    }

    TransferOutcome take_outcome() { return std::move(m_outcome); }

private:
    struct AttemptResult {
        std::optional<ReceivedResponse> response;
        std::string error;
    };

    void start() {
        if (std::optional<std::string> refused = refused_header())
            return finish_with_error(std::move(*refused));
        m_easy = m_curl.curl_easy_init();
        m_multi = m_curl.curl_multi_init();
        if (!m_easy || !m_multi)
            return finish_with_error("libcurl could not make a transfer");
        set_fixed_options();
        m_curl.curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, on_socket);
        m_curl.curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        m_curl.curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, on_timer);
        m_curl.curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        start_attempt();
    }

    void finish_with_error(std::string error) {
        m_outcome.send_error = std::move(error);
        m_done = true;
    }

    // curl's wishes: the sockets it waits on, and when to look again.
    static int on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        auto* exchange = static_cast<Exchange*>(user);
        std::vector<pollfd>& sockets = exchange->m_sockets;
        std::erase_if(sockets, [&](const pollfd& entry) { return entry.fd == socket; });
        short events = 0;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
            events |= POLLIN;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
            events |= POLLOUT;
        if (events != 0)
            sockets.push_back({socket, events, 0});
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        auto* exchange = static_cast<Exchange*>(user);
        if (timeout_ms < 0)
            exchange->m_timer.reset();
        else
            exchange->m_timer = Clock::now() + std::chrono::milliseconds(timeout_ms);
        return 0;
    }

    // Hands curl the sockets that are ready and the timer that is due;
    // false when nothing was.
    bool act_on_ready() {
        std::vector<pollfd> polled = m_sockets;
        int ready = polled.empty() ? 0 : poll(polled.data(), polled.size(), 0);
        bool acted = false;
        for (int i = 0; ready > 0 && i < static_cast<int>(polled.size()); ++i) {
            const pollfd& socket = polled[static_cast<size_t>(i)];
            // Gone meanwhile: curl let go of it while acting on another.
            bool still_watched =
                std::any_of(m_sockets.begin(), m_sockets.end(),
                            [&](const pollfd& entry) { return entry.fd == socket.fd; });
            if (socket.revents == 0 || !still_watched)
                continue;
            int bits = 0;
            if (socket.revents & (POLLIN | POLLHUP))
                bits |= CURL_CSELECT_IN;
            if (socket.revents & POLLOUT)
                bits |= CURL_CSELECT_OUT;
            if (socket.revents & (POLLERR | POLLNVAL))
                bits |= CURL_CSELECT_ERR;
            act(socket.fd, bits);
            acted = true;
        }
        if (m_timer && Clock::now() >= *m_timer) {
            m_timer.reset();
            act(CURL_SOCKET_TIMEOUT, 0);
            acted = true;
        }
        return acted;
    }

    void act(curl_socket_t socket, int bits) {
        int running = 0;
        if (m_curl.curl_multi_socket_action(m_multi, socket, bits, &running) != CURLM_OK)
            m_failed = true;
    }

    // The hop's end, when curl has reported it (or the multi handle broke).
    void take_finished_hop() {
        if (!m_in_flight)
            return;
        std::optional<CURLcode> code;
        int queued = 0;
        while (CURLMsg* message = m_curl.curl_multi_info_read(m_multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy)
                code = message->data.result;
        if (!code && m_failed)
            code = CURLE_FAILED_INIT;
        if (!code)
            return;
        end_hop();
        hop_ended(*code);
    }

    std::optional<std::string> refused_header() const {
        for (const auto& [name, value] : m_request.headers) {
            if (!is_http_token(name))
                return fmt::format("invalid HTTP header name '{}'", name);
            if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                return fmt::format("invalid HTTP header value for '{}'", name);
        }
        return std::nullopt;
    }

    void set_fixed_options() {
        const CurlApi& c = m_curl;
        c.curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        c.curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        c.curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        c.curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        c.curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error_buffer);
        c.curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, on_header);
        c.curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &m_hop_state);
        c.curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, on_body);
        c.curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &m_hop_state);
        if (!m_request.tls_verify) {
            c.curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 0L);
            c.curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 0L);
        }
        if (m_request.tls_min_version)
            c.curl_easy_setopt(m_easy, CURLOPT_SSLVERSION,
                               static_cast<long>(*m_request.tls_min_version == TlsVersion::tls1_3
                                                     ? CURL_SSLVERSION_TLSv1_3
                                                     : CURL_SSLVERSION_TLSv1_2));
        if (!m_request.ca_pem.empty()) {
            c.curl_easy_setopt(m_easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            c.curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, add_extra_roots);
            c.curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_DATA, &m_roots);
        }
        if (!m_request.identity_cert_pem.empty()) {
            curl_blob certificate{const_cast<char*>(m_request.identity_cert_pem.data()),
                                  m_request.identity_cert_pem.size(), CURL_BLOB_COPY};
            curl_blob key{const_cast<char*>(m_request.identity_key_pem.data()),
                          m_request.identity_key_pem.size(), CURL_BLOB_COPY};
            c.curl_easy_setopt(m_easy, CURLOPT_SSLCERT_BLOB, &certificate);
            c.curl_easy_setopt(m_easy, CURLOPT_SSLCERTTYPE, "PEM");
            c.curl_easy_setopt(m_easy, CURLOPT_SSLKEY_BLOB, &key);
            c.curl_easy_setopt(m_easy, CURLOPT_SSLKEYTYPE, "PEM");
        }
    }

    // A new attempt: the first URL again, with the whole time-out.
    void start_attempt() {
        // A new attempt never goes over a connection the last answer left
        // open: curl would send it again, unseen, when the server has
        // closed that connection.
        m_curl.curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, m_attempt > 0 ? 1L : 0L);
        m_hop = Hop{m_request.url, m_request.method, m_request.body ? &*m_request.body : nullptr,
                    m_request.headers};
        m_first_origin = origin_of(m_curl, m_hop.url);
        m_deadline.reset();
        if (m_request.timeout_ms)
            m_deadline = Clock::now() + std::chrono::milliseconds(*m_request.timeout_ms);
        m_followed = 0;
        start_hop();
    }

    // An attempt's hop has ended: the answer, a failure, or the next hop.
    void hop_ended(CURLcode code) {
        if (code != CURLE_OK && !m_hop_state.headers_complete)
            return attempt_ended({std::nullopt, error_text(code)});
        char* location = nullptr;
        if (code == CURLE_OK && is_followed_status(m_hop_state.status) &&
            m_request.max_redirect > 0)
            m_curl.curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
        if (!location)
            return attempt_ended({received(code, m_followed > 0), {}});
        if (m_followed >= m_request.max_redirect)
            return attempt_ended(
                {std::nullopt, m_curl.curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)});
        redirect(m_hop, location, m_first_origin);
        ++m_followed;
        start_hop();
    }

    void attempt_ended(AttemptResult result) {
        if (!result.response) {
            if (!m_outcome.response)
                m_outcome.send_error = std::move(result.error);
            m_done = true;
            return;
        }
        m_outcome.response = std::move(result.response);
        long status = m_outcome.response->status;
        if (status < 500 || status > 599 || m_attempt >= m_request.retries) {
            m_done = true;
            return;
        }
        ++m_attempt;
        start_attempt();
    }

    static bool is_followed_status(long status) {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // The next hop: a 303 (and a 301 or 302 after POST) turns into GET
    // without a body; credentials stay with the host they were meant for.
    void redirect(Hop& hop, const char* location, const std::string& first_origin) {
        long status = m_hop_state.status;
        bool to_get = (status == 303 && hop.method != "HEAD") ||
                      ((status == 301 || status == 302) && hop.method == "POST");
        if (to_get) {
            hop.method = "GET";
            hop.body = nullptr;
            erase_header(hop.headers, "content-type");
            erase_header(hop.headers, "content-length");
        }
        hop.url = location;
        if (origin_of(m_curl, hop.url) != first_origin) {
            erase_header(hop.headers, "authorization");
            erase_header(hop.headers, "cookie");
        }
    }

    ReceivedResponse received(CURLcode code, bool redirected) {
        ReceivedResponse response;
        response.status = m_hop_state.status;
        response.headers = std::move(m_hop_state.headers);
        response.body = std::move(m_hop_state.body);
        response.redirected = redirected;
        char* url = nullptr;
        if (m_curl.curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            response.final_url = url;
        if (code != CURLE_OK)
            response.body_error = error_text(code);
        return response;
    }

    // A refusal of the hop's own first: curl only knows that it was told
    // to stop.
    std::string error_text(CURLcode code) const {
        if (m_hop_state.content_length_refused)
            return std::string(kInvalidContentLength);
        return m_error_buffer[0] ? std::string(m_error_buffer)
                                 : std::string(m_curl.curl_easy_strerror(code));
    }

    void set_method(const Hop& hop) {
        const CurlApi& c = m_curl;
        c.curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        c.curl_easy_setopt(m_easy, CURLOPT_NOBODY, 0L);
        c.curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
        if (hop.method == "HEAD") {
            c.curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
            return;
        }
        if (hop.body || hop.method == "POST") {
            static const std::string kEmpty;
            const std::string& body = hop.body ? *hop.body : kEmpty;
            c.curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
            c.curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(body.size()));
            c.curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, body.data());
        }
        if (hop.method != "GET" || hop.body) {
            if (hop.method != "POST")
                c.curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
        }
    }

    // The header lines: an empty value goes out as "name;" (curl drops
    // "name:"); no Expect stall; curl adds no content type of its own.
    Slist header_lines(const Hop& hop) {
        Slist list(nullptr, SlistDeleter{&m_curl});
        auto append = [&](const std::string& line) {
            if (curl_slist* grown = m_curl.curl_slist_append(list.get(), line.c_str())) {
                (void)list.release();
                list.reset(grown);
            }
        };
        for (const auto& [name, value] : hop.headers)
            append(value.empty() ? name + ";" : name + ": " + value);
        append("Expect:");
        if (!has_header(hop.headers, "content-type"))
            append("Content-Type:");
        return list;
    }

    // Sends the hop; curl's timer then asks for the first turn. A hop that
    // cannot be started ends at once.
    void start_hop() {
        const CurlApi& c = m_curl;
        m_hop_state = {};
        m_error_buffer[0] = '\0';
        c.curl_easy_setopt(m_easy, CURLOPT_URL, m_hop.url.c_str());
        set_method(m_hop);
        m_lines = header_lines(m_hop);
        c.curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_lines.get());
        if (m_deadline)
            c.curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS,
                               static_cast<long>(system_wait::limit_in<std::chrono::milliseconds>(
                                                     *m_deadline - Clock::now())
                                                     .count()));
        if (c.curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
            c.curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
            return hop_ended(CURLE_FAILED_INIT);
        }
        m_in_flight = true;
    }

    void end_hop() {
        m_curl.curl_multi_remove_handle(m_multi, m_easy);
        m_in_flight = false;
        m_failed = false;
        m_curl.curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        m_lines.reset();
    }

    const CurlApi& m_curl;
    const TransferRequest& m_request;
    ExtraRoots m_roots;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    bool m_started = false;
    bool m_done = false;
    TransferOutcome m_outcome;
    // The attempt and hop under way.
    uint64_t m_attempt = 0;
    uint64_t m_followed = 0;
    Hop m_hop;
    std::string m_first_origin;
    std::optional<Clock::time_point> m_deadline;
    Slist m_lines{nullptr, SlistDeleter{&m_curl}};
    bool m_in_flight = false;
    bool m_failed = false; // curl's multi handle refused to go on
    HopState m_hop_state;
    char m_error_buffer[CURL_ERROR_SIZE] = {};
    // What curl waits for.
    std::vector<pollfd> m_sockets;
    std::optional<Clock::time_point> m_timer;
};

Transfer::Transfer(const CurlApi& curl, const TransferRequest& request)
    : m_exchange(std::make_unique<Exchange>(curl, request)) {}
Transfer::~Transfer() = default;
Transfer::Transfer(Transfer&&) noexcept = default;
Transfer& Transfer::operator=(Transfer&&) noexcept = default;

bool Transfer::advance(Waits& waits) {
    return m_exchange->advance(waits);
}

TransferOutcome Transfer::take_outcome() {
    return m_exchange->take_outcome();
}

TransferOutcome run_transfer(const CurlApi& curl, const TransferRequest& request) {
    Transfer transfer(curl, request);
    Transfer::Waits waits;
    while (!transfer.advance(waits))
        waits.block();
    return transfer.take_outcome();
}

std::optional<std::string> write_download(const std::string& path, std::string_view body) {
    int error = platform::replace_file(path, body);
    if (error == 0)
        return std::nullopt;
    return fmt::format("HTTP request download_to open failed for '{}': {}", path,
                       os_error_text(error));
}

} // namespace tevo::stdlib::net_http
