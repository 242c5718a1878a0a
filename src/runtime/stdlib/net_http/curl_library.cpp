/*
 * Opens the shared libcurl, looks up its functions by name into one table, checks the TLS back end
 * and initialises the library. The first step that fails leaves its reason as the error, and
 * callers then get null instead of the table. The outcome, good or bad, is kept for the life of
 * the process, so a failed load is not tried again.
 */
#include "runtime/stdlib/net_http/curl_library.h"

#include "runtime/platform/shared_library.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <string_view>

namespace tevo::stdlib::net_http {

namespace {

struct LoadedCurl {
    CurlApi api;
    std::string error;
};

// Later misses leave the error alone, so the text names the first absent function even when
// several are missing.
template <typename Function>
void find(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && error.empty())
        error = fmt::format("libcurl has no function {}", name);
}

#define TEVO_FIND_CURL_FUNCTION(name) find(library, #name, loaded.api.name, loaded.error);

LoadedCurl load_curl() {
    LoadedCurl loaded;
    constexpr const char* kSoname = "libcurl.so.4";
    void* library = platform::open_shared_library(kSoname, loaded.error);
    if (!library)
        return loaded;
    TEVO_CURL_FUNCTIONS(TEVO_FIND_CURL_FUNCTION)
    TEVO_CURL_OPENSSL_FUNCTIONS(TEVO_FIND_CURL_FUNCTION)
    if (!loaded.error.empty())
        return loaded;
    // The TLS settings hand curl's context to OpenSSL: any other TLS
    // back end would take it for something it is not.
    const curl_version_info_data* version = loaded.api.curl_version_info(CURLVERSION_NOW);
    std::string_view tls = version && version->ssl_version ? version->ssl_version : "";
    // An empty name fails this test too and is reported as "no TLS library".
    if (!tls.starts_with("OpenSSL/")) {
        loaded.error = fmt::format("{} is built on {} rather than OpenSSL", kSoname,
                                   tls.empty() ? "no TLS library" : tls);
        return loaded;
    }
    if (loaded.api.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        loaded.error = "libcurl failed to initialise";
    return loaded;
}

#undef TEVO_FIND_CURL_FUNCTION

} // namespace

const CurlApi* curl_api(std::string& error) {
    static const LoadedCurl loaded = load_curl();
    // Overwrites the caller's text on every call, with an empty string after a good load.
    error = loaded.error;
    return loaded.error.empty() ? &loaded.api : nullptr;
}

} // namespace tevo::stdlib::net_http
