#include "runtime/stdlib/net_http/execution.h"

#include "common/utf8.h"
#include "runtime/stdlib/net_http/curl_library.h"
#include "runtime/stdlib/net_http/http_objects.h"
#include "runtime/stdlib/net_http/reason_phrases.h"
#include "runtime/stdlib/net_http/request_spec.h"
#include "runtime/stdlib/sdk/native_operations.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_http {

namespace {

// A blocking request without a timeout of its own waits this long.
constexpr long kBlockingTimeoutMs = 30'000;

struct Prepared {
    HttpRequestSpec spec;
    const CurlApi* curl = nullptr;
};

Result<void> check_method_and_url(const CurlApi& curl, const TransferRequest& request) {
    if (!is_http_token(request.method))
        return TevoCoreError::runtime(fmt::format("invalid HTTP method '{}'", request.method));
    CURLU* url = curl.curl_url();
    if (!url)
        return TevoCoreError::runtime("HTTP client failed: out of memory");
    CURLUcode code = curl.curl_url_set(url, CURLUPART_URL, request.url.c_str(), 0);
    curl.curl_url_cleanup(url);
    if (code != CURLUE_OK)
        return TevoCoreError::runtime(
            fmt::format("HTTP URL failed: {}", curl.curl_url_strerror(code)));
    return {};
}

// Everything that can fail before a byte is sent.
Result<Prepared> prepare(NativeRuntime& runtime, const Value& agent, const Value& request) {
    Prepared prepared{TRY(http_request_spec(runtime, agent, request))};
    std::string error;
    prepared.curl = curl_api(error);
    if (!prepared.curl)
        return TevoCoreError::runtime(fmt::format("HTTP client failed: {}", error));
    TRY(check_method_and_url(*prepared.curl, prepared.spec.transfer));
    return prepared;
}

Value headers_dict(const HeaderList& headers) {
    auto* table = new DictBuffer();
    for (const auto& [name, value] : headers)
        table->entries.insert_or_assign(name, Value::string(value));
    return make_dict(Kind::Dict, table);
}

// No answer came: the error as reason and content, under the request URL.
Value failure_response(const HttpRequestSpec& spec, const std::string& error) {
    return response_object(error, spec.transfer.url, error, 599,
                           headers_dict({{"content-type", "text/plain"}}));
}

// The jar keeps the cookie under the URL of the answer that set it: the
// request's own URL text, or where its redirects ended.
void capture_cookie(const HttpRequestSpec& spec, const ReceivedResponse& response) {
    if (spec.cookie_jar.is_null())
        return;
    const std::string* cookie = nullptr;
    for (const auto& [name, value] : response.headers)
        if (name == "set-cookie")
            cookie = &value;
    if (!cookie)
        return;
    if (Value* cookies = writable_dict_field(spec.cookie_jar, "cookies"))
        mutable_dict(*cookies).entries.insert_or_assign(
            response.redirected ? response.final_url : spec.transfer.url, Value::string(*cookie));
}

TevoCoreError body_read_failed(const std::string& reason) {
    return TevoCoreError::runtime(fmt::format("HTTP response read failed: {}", reason));
}

Value response_value(const ReceivedResponse& response, std::string_view body) {
    return response_object(std::string(reason_phrase(response.status)), response.final_url,
                           utf8::encode(utf8::decode_lossy(body)),
                           static_cast<double>(response.status), headers_dict(response.headers));
}

// A file to write a body to, on a pool thread: the job owns what it
// writes, so that a cancelled request may go before it has returned.
struct DownloadJob {
    std::string path;
    std::string body;
    std::optional<std::string> error;
    std::atomic<bool> done{false};
};

// The request in turns on the interpreter thread, its sockets and curl's
// timer waited for in the executor's poll; only a download file is written
// on the pool. The Response is made once the exchange is over. A cancelled
// request stores no cookie and writes no file.
class HttpOperation final : public PolledOperation {
public:
    explicit HttpOperation(Result<Prepared> prepared) : m_prepared(std::move(prepared)) {}

    Result<std::optional<TaskOutcome>> poll(NativeRuntime&, PollWaits& waits,
                                            const std::atomic<bool>& cancel) override {
        if (m_prepared.is_error())
            return m_prepared.release_error();
        if (cancel.load()) {
            m_transfer.reset();
            return TevoCoreError::runtime("HTTP request cancelled");
        }
        const Prepared& prepared = m_prepared.value();
        const TransferRequest& transfer = prepared.spec.transfer;
        if (!m_outcome) {
            if (!m_transfer)
                m_transfer.emplace(*prepared.curl, transfer);
            Transfer::Waits pending;
            if (!m_transfer->advance(pending)) {
                waits.watch_all(pending);
                return std::optional<TaskOutcome>();
            }
            m_outcome = m_transfer->take_outcome();
            m_transfer.reset();
            const std::optional<ReceivedResponse>& response = m_outcome->response;
            if (response && transfer.download_to && !response->body_error) {
                m_download = std::make_shared<DownloadJob>();
                m_download->path = *transfer.download_to;
                m_download->body = response->body;
                waits.run_blocking([job = m_download] {
                    job->error = write_download(job->path, job->body);
                    job->done.store(true, std::memory_order_release);
                });
                return std::optional<TaskOutcome>();
            }
        }
        if (m_download && !m_download->done.load(std::memory_order_acquire))
            return std::optional<TaskOutcome>(); // polled again once the write has returned
        return std::optional<TaskOutcome>(TRY(finish()));
    }

    void let_go() override { m_transfer.reset(); }

private:
    Result<TaskOutcome> finish() {
        const HttpRequestSpec& spec = m_prepared.value().spec;
        const std::optional<ReceivedResponse>& response = m_outcome->response;
        if (!response)
            return TaskOutcome::fulfilled(failure_response(spec, m_outcome->send_error));
        capture_cookie(spec, *response);
        // A body cut short counts as empty, except where it was to become a
        // file: that fails as the blocking form does, and writes nothing.
        if (response->body_error && spec.transfer.download_to)
            return body_read_failed(*response->body_error);
        if (m_download && m_download->error)
            return TevoCoreError::runtime(*m_download->error);
        return TaskOutcome::fulfilled(
            response_value(*response, response->body_error ? "" : response->body));
    }

    Result<Prepared> m_prepared;
    std::optional<Transfer> m_transfer;
    std::optional<TransferOutcome> m_outcome;
    std::shared_ptr<DownloadJob> m_download;
};

} // namespace

Result<Value> execute_http_task(NativeRuntime& runtime, const Value& agent, const Value& request) {
    TRY(runtime.warn_blocking_operation("std/net/http request"));
    Prepared prepared = TRY(prepare(runtime, agent, request));
    TransferRequest& transfer = prepared.spec.transfer;
    if (!transfer.timeout_ms)
        transfer.timeout_ms = kBlockingTimeoutMs;
    TransferOutcome outcome = run_transfer(*prepared.curl, transfer);
    if (!outcome.response)
        return failure_response(prepared.spec, outcome.send_error);
    const ReceivedResponse& response = *outcome.response;
    capture_cookie(prepared.spec, response);
    if (response.body_error)
        return body_read_failed(*response.body_error);
    if (transfer.download_to)
        if (std::optional<std::string> error = write_download(*transfer.download_to, response.body))
            return TevoCoreError::runtime(*error);
    return response_value(response, response.body);
}

Value task_http_request_async(NativeRuntime& runtime, const Value& agent, const Value& request) {
    return task_native_polled(
        runtime, std::make_unique<HttpOperation>(prepare(runtime, agent, request)), nullptr);
}

} // namespace tevo::stdlib::net_http
