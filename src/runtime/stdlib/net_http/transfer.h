#pragma once

// One HTTP request on the wire, from the first attempt to the last answer.
// Plain data only, no Value. The exchange moves in turns that never block:
// a blocking request waits between them in a poll of its own, an
// asynchronous one in the executor's poll.

#include "common/system_wait.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tevo::stdlib::net_http {

struct CurlApi;

enum class TlsVersion : uint8_t { tls1_2, tls1_3 };

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct TransferRequest {
    std::string method; // an HTTP token
    std::string url;    // parses as a URL
    HeaderList headers; // lower-case names, one entry per name
    std::optional<std::string> body;
    std::optional<long> timeout_ms; // for each attempt; none: no limit
    uint64_t retries = 0;
    uint64_t max_redirect = 10;
    std::optional<std::string> download_to;
    bool tls_verify = true;
    std::optional<TlsVersion> tls_min_version;
    std::string ca_pem;            // further trust roots, checked; empty: none
    std::string identity_cert_pem; // client certificate and its chain; empty: none
    std::string identity_key_pem;  // its key as unencrypted PKCS#8

    TransferRequest() = default;
    TransferRequest(TransferRequest&&) = default;
    TransferRequest& operator=(TransferRequest&&) = default;
    ~TransferRequest();
};

struct ReceivedResponse {
    long status = 0;
    HeaderList headers; // of the final answer, names in lower case
    std::string final_url;
    bool redirected = false;
    std::string body;
    std::optional<std::string> body_error; // the body could not be read whole
};

struct TransferOutcome {
    std::optional<ReceivedResponse> response; // the last answer
    std::string send_error;                   // why there is none
};

class Exchange;

// The attempts of one request: redirects followed up to the limit, answers
// of 500 to 599 tried again up to `retries` times, the first failed send
// ending them. The request must outlive the transfer; dropping the
// transfer abandons the exchange.
class Transfer {
public:
    using Clock = std::chrono::steady_clock;
    // What a turn that did not end the exchange waits for before the next.
    using Waits = system_wait::DescriptorWaits;

    Transfer(const CurlApi& curl, const TransferRequest& request);
    ~Transfer();
    Transfer(Transfer&&) noexcept;
    Transfer& operator=(Transfer&&) noexcept;

    // One turn: moves what can move without waiting; true once the exchange
    // is over, else `waits` tells what the next turn waits for.
    bool advance(Waits& waits);
    // Once advance has given true.
    TransferOutcome take_outcome();

private:
    std::unique_ptr<Exchange> m_exchange;
};

// The whole transfer, waiting between its turns.
TransferOutcome run_transfer(const CurlApi& curl, const TransferRequest& request);

// Writes the body to the path (created or replaced); the reason on failure.
std::optional<std::string> write_download(const std::string& path, std::string_view body);

// An HTTP token (a method, a header name).
bool is_http_token(std::string_view text);

} // namespace tevo::stdlib::net_http
