/*
 * Turns the state of a user agent and a request into the single HttpRequestSpec that a transfer
 * works from. A one-use reader fills the spec step by step: URL first, then limits, method,
 * headers and body, and the TLS material last. The order counts, because the cookie lookup reads
 * the URL already stored in the spec. Numbers that cannot be used fall back to defaults, while a
 * denied file option, an unreadable upload or bad TLS material ends the preparation with an error
 * before anything is sent.
 */
#include "runtime/stdlib/net_http/request_spec.h"

#include "common/ascii.h"
#include "common/error.h"
#include "common/percent_coding.h"
#include "common/system_wait.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/net_http/curl_library.h"
#include "runtime/stdlib/net_http/http_objects.h"
#include "runtime/stdlib/net_http/tls_options.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/value/records.h"

#include <climits>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <map>

namespace tevo::stdlib::net_http {

namespace {

// Used when a request has no url at all.
constexpr std::string_view kPlaceholderUrl = "https://localhost/";

// Whole numbers from a table value: truncated, negatives 0, beyond 2^64 - 1
// saturated.
uint64_t saturated_count(double number) {
    // NaN needs its own test: it compares false with everything, so it would slip past both range
    // checks into a cast that is undefined for it.
    if (std::isnan(number) || number <= 0)
        return 0;
    // The bound is 2^64 itself, which a double holds exactly; UINT64_MAX would be rounded when
    // converted. From here up the cast would be undefined.
    if (number >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(number);
}

// The conversion error is dropped on purpose of the return type: each caller picks its own
// default, which is no time-out, 10 redirects or 0 retries.
std::optional<double> number_of(const Value& value) {
    Result<double> number = value.to_number();
    if (number.is_error())
        return std::nullopt;
    return number.value();
}

// Seconds to curl's milliseconds, rounded up; beyond any real wait, none.
std::optional<long> timeout_of(const Value& value) {
    std::optional<double> seconds = number_of(value);
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::nullopt;
    // Rounding up keeps a tiny limit alive: 0.0004 seconds becomes 1 ms, whereas 0 would tell curl
    // to wait without limit.
    auto milliseconds = system_wait::rounded_up<std::chrono::milliseconds>(
        system_wait::positive<std::chrono::nanoseconds>(*seconds));
    if (milliseconds.count() >= LONG_MAX / 2)
        return std::nullopt;
    return static_cast<long>(milliseconds.count());
}

// Text that is no number, NaN and infinity all give the default of 10, so infinity does not mean
// unlimited. Finite values are truncated: 2.7 gives 2, and -1 gives 0, with which the transfer
// hands back a redirect answer instead of following it.
uint64_t max_redirect_of(const Value& value) {
    std::optional<double> number = number_of(value);
    if (!number || !std::isfinite(*number))
        return 10;
    return saturated_count(*number);
}

// Called for the agent's defaults first and the request's headers second, so the later call wins.
// Lower-casing makes that work across spellings: a default "X-Id" and a request "x-id" end as one
// entry with the request's value. A missing table, or a value that is no dict, adds nothing.
void add_headers(std::map<std::string, std::string>& headers, const Value* table) {
    const Value* dict = table ? as_dict(*table) : nullptr;
    if (!dict)
        return;
    for (const auto& [name, value] : dict_buffer(*dict).entries)
        headers.insert_or_assign(ascii::lowered(name), render_string(value));
}

// Keys are taken in sorted order, so equal tables give equal text whatever their insertion order.
// For example {"b": "2", "a": "x y"} becomes "a=x%20y&b=2". The argument must already be known to
// be a dict.
std::string query_text(const Value& dict) {
    std::string text;
    const DictBuffer& buffer = dict_buffer(dict);
    for (const KeyText& key : *sorted_keys(buffer)) {
        if (!text.empty())
            text += '&';
        text += percent_encode(key);
        text += '=';
        text += percent_encode(render_string(buffer.entries.at(key)));
    }
    return text;
}

std::string runtime_version(NativeRuntime& runtime) {
    // Held in a local because the entries reference below points into it.
    Value system = runtime.current_system_value();
    const auto& entries = dict_buffer(system).entries;
    auto version = entries.find("runtime_version");
    return version != entries.end() ? render_string(version->second) : std::string();
}

// A file the request reads or writes, where "fs" is not denied.
Result<std::string> file_option(NativeRuntime& runtime, const Value& value,
                                std::string_view option) {
    // The policy is asked before the value is even turned into a path, so a denied request touches
    // no file.
    if (runtime.is_denied(Capability::fs))
        return TevoCoreError::runtime(
            fmt::format("HTTP request {} is denied by runtime policy", option));
    return path_buf_from_value(value);
}

// Good for one read(), which moves the spec out. It keeps references to the agent and the request,
// so both must outlive it.
class SpecReader {
public:
    SpecReader(NativeRuntime& runtime, const Value& agent, const Value& request)
        : m_runtime(runtime), m_agent(agent), m_request(request) {}

    Result<HttpRequestSpec> read() {
        TransferRequest& out = m_spec.transfer;
        // Must come before headers(), which looks up the jar's cookie by this stored URL.
        out.url = url();
        if (const Value* timeout = request_first("timeout"))
            out.timeout_ms = timeout_of(*timeout);
        const Value* method = from_request("method");
        out.method = method ? ascii::uppered(render_string(*method)) : "GET";
        out.headers = headers();
        out.body = TRY(body());
        // A value that is no number counts as 0 retries, like a negative one. Without the option
        // the field keeps the default of TransferRequest.
        if (const Value* retries = from_request("retries")) {
            std::optional<double> number = number_of(*retries);
            out.retries = number ? saturated_count(*number) : 0;
        }
        const Value* max_redirect = request_first("max_redirect");
        out.max_redirect = max_redirect ? max_redirect_of(*max_redirect) : 10;
        if (const Value* download = from_request("download_to"))
            out.download_to = TRY(file_option(m_runtime, *download, "download_to"));
        if (const Value* jar = from_agent("cookie_jar"); jar && jar->is(Kind::Object))
            m_spec.cookie_jar = *jar;
        TRY(tls());
        return std::move(m_spec);
    }

private:
    const Value* from_request(std::string_view key) const { return state_field(m_request, key); }
    const Value* from_agent(std::string_view key) const { return state_field(m_agent, key); }
    // Presence decides, not usefulness: a request timeout of 0 wins over an agent's 30 and then,
    // through timeout_of, means no time-out at all.
    const Value* request_first(std::string_view key) const {
        const Value* value = from_request(key);
        return value ? value : from_agent(key);
    }

    std::string url() const {
        const Value* given = from_request("url");
        std::string url = given ? render_string(*given) : std::string(kPlaceholderUrl);
        const Value* query = from_request("query");
        const Value* dict = query ? as_dict(*query) : nullptr;
        if (dict && !dict_buffer(*dict).entries.empty()) {
            url += url.find('?') == std::string::npos ? '?' : '&';
            url += query_text(*dict);
        }
        return url;
    }

    // Later steps override earlier ones: agent defaults, request headers, then the jar's cookie,
    // which replaces a cookie header set by hand. The map keeps one entry per name and yields them
    // sorted.
    HeaderList headers() const {
        std::map<std::string, std::string> headers;
        add_headers(headers, from_agent("default_headers"));
        add_headers(headers, from_request("headers"));
        // Finds any spelling, since add_headers stored the names in lower case. The agent's name,
        // or else the runtime's own, is only used when neither table set this header.
        if (!headers.contains("user-agent")) {
            const Value* agent = from_agent("agent");
            headers.emplace("user-agent", agent && !agent->is_null()
                                              ? render_string(*agent)
                                              : "tevo-core/" + runtime_version(m_runtime));
        }
        if (std::optional<std::string> cookie = jar_cookie(m_spec.transfer.url))
            headers.insert_or_assign("cookie", std::move(*cookie));
        return HeaderList(std::make_move_iterator(headers.begin()),
                          std::make_move_iterator(headers.end()));
    }

    std::optional<std::string> jar_cookie(const std::string& url) const {
        const Value* jar = from_agent("cookie_jar");
        if (!jar || !jar->is(Kind::Object))
            return std::nullopt;
        const Value* cookies = state_field(*jar, "cookies");
        const Value* dict = cookies ? as_dict(*cookies) : nullptr;
        if (!dict)
            return std::nullopt;
        const auto& entries = dict_buffer(*dict).entries;
        auto found = entries.find(url);
        if (found == entries.end() || found->second.is_null())
            return std::nullopt;
        return render_string(found->second);
    }

    // An upload file takes precedence over a body value and is read into memory whole. The
    // optional separates no body from an empty one: an empty string still goes out as a body of
    // size 0.
    Result<std::optional<std::string>> body() const {
        if (const Value* upload = from_request("upload_from")) {
            std::string path = TRY(file_option(m_runtime, *upload, "upload_from"));
            std::string bytes;
            if (int error = platform::read_whole_file(path, bytes); error != 0)
                return TevoCoreError::runtime(
                    fmt::format("HTTP request upload_from open failed for '{}': {}", path,
                                os_error_text(error)));
            return std::optional(std::move(bytes));
        }
        const Value* body = from_request("body");
        if (!body || body->is_null())
            return std::optional<std::string>();
        return std::optional(render_string(*body));
    }

    Result<void> tls() {
        TransferRequest& out = m_spec.transfer;
        TRY(refuse_unsupported(from_agent("tls_server_name"), "tls_server_name"));
        TRY(refuse_unsupported(from_agent("tls_ciphers"), "tls_ciphers"));
        std::optional<TlsIdentitySpec> identity;
        if (const Value* value = request_first("tls_identity"))
            identity = TRY(read_tls_identity(*value));
        if (const Value* ca = from_agent("tls_ca"); ca && !ca->is_null())
            out.ca_pem = TRY(tls_ca_pem(*ca, "std/net/http tls_ca"));
        if (const Value* verify = from_agent("tls_verify"))
            out.tls_verify = verify->is_truthy();
        if (const Value* version = from_agent("tls_min_version"))
            out.tls_min_version = TRY(read_tls_min_version(*version));
        // Checked here, so that a bad bundle or key fails before sending.
        if (!out.ca_pem.empty())
            TRY(check_ca_bundle(out.ca_pem));
        // The certificate may be moved only after the key call, which still parses it to match the
        // pair. The original key text stays in the local identity, whose destructor wipes it.
        if (identity) {
            out.identity_key_pem = TRY(identity_key_pkcs8(*identity));
            out.identity_cert_pem = std::move(identity->cert_pem);
        }
        return {};
    }

    NativeRuntime& m_runtime;
    const Value& m_agent;
    const Value& m_request;
    HttpRequestSpec m_spec;
};

} // namespace

// Used for query names and values alike. A space becomes "%20", not "+", and a two-byte UTF-8
// letter such as é becomes "%C3%A9". The reserved size is a lower bound, as an escaped byte takes
// three.
std::string percent_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    percent_coding::percent_encode_into(out, bytes, percent_coding::kUnreserved);
    return out;
}

Result<HttpRequestSpec> http_request_spec(NativeRuntime& runtime, const Value& agent,
                                          const Value& request) {
    return SpecReader(runtime, agent, request).read();
}

} // namespace tevo::stdlib::net_http
