// The rows of std/net/http: its four classes and their methods.

#include "runtime/stdlib/net_http/http_library.h"
#include "runtime/stdlib/net_http/http_methods.h"

namespace tevo::stdlib::net_http {

namespace {

// Named arguments reach the methods, which ignore them.
constexpr MethodRow kUserAgentMethods[] = {
    {"get", agent_verb, kPassed, kGet},
    {"head", agent_verb, kPassed, kHead},
    {"post", agent_verb, kPassed, kPost},
    {"put", agent_verb, kPassed, kPut},
    {"patch", agent_verb, kPassed, kPatch},
    {"delete", agent_verb, kPassed, kDelete},
    {"options", agent_verb, kPassed, kOptions},
    {"get_async", agent_verb, kPassed, kGet | kInTask},
    {"head_async", agent_verb, kPassed, kHead | kInTask},
    {"post_async", agent_verb, kPassed, kPost | kInTask},
    {"put_async", agent_verb, kPassed, kPut | kInTask},
    {"patch_async", agent_verb, kPassed, kPatch | kInTask},
    {"delete_async", agent_verb, kPassed, kDelete | kInTask},
    {"options_async", agent_verb, kPassed, kOptions | kInTask},
    {"request", agent_request, kPassed},
    {"request_async", agent_request, kPassed, kInTask},
    {"build_request", agent_build_request, kPassed},
    {"send", agent_send, kPassed},
    {"send_async", agent_send, kPassed, kInTask},
};

// Rows that share a handler differ in their name alone, so request_text_field and
// request_value_field can tell one option from another by nothing else. Names such as url, query,
// timeout and tls_identity are spelled exactly like the state keys SpecReader looks up when the
// request is prepared, so a rename here has to be matched there. As with the agent's verbs,
// send_async runs the handler of send with kInTask added.
constexpr MethodRow kRequestMethods[] = {
    {"url", request_text_field, kPassed},
    {"method", request_text_field, kPassed},
    {"header", request_header, kPassed},
    {"headers", request_headers, kPassed},
    {"query", request_query, kPassed},
    {"json", request_json, kPassed},
    {"body", request_value_field, kPassed},
    {"timeout", request_value_field, kPassed},
    {"retries", request_value_field, kPassed},
    {"max_redirect", request_value_field, kPassed},
    {"download_to", request_value_field, kPassed},
    {"upload_from", request_value_field, kPassed},
    {"tls_identity", request_value_field, kPassed},
    {"auth_bearer", request_auth_bearer, kPassed},
    {"send", request_send, kPassed},
    {"send_async", request_send, kPassed, kInTask},
};

// Sending does not pass through these rows: SpecReader reads the jar's "cookies" table directly.
constexpr MethodRow kCookieJarMethods[] = {
    {"add", jar_add, kPassed},
    {"clear", jar_clear, kPassed},
    {"cookie_header", jar_cookie_header, kPassed},
};

// The rows for reason, content and url share response_field, which uses the called name as the
// state key. Renaming one of them would therefore change which field is read, not just what
// scripts call it.
constexpr MethodRow kResponseMethods[] = {
    {"status", response_status, kPassed},   {"reason", response_field, kPassed},
    {"headers", response_headers, kPassed}, {"header", response_header, kPassed},
    {"content", response_field, kPassed},   {"json", response_json, kPassed},
    {"success", response_success, kPassed}, {"expect_success", response_expect_success, kPassed},
    {"to_Dict", response_to_dict, kPassed}, {"url", response_field, kPassed},
};

// An unknown method of a UserAgent, Request or CookieJar fails naming the
// class; one of a Response goes on to its base value.
constexpr ClassRows kClasses[] = {
    {.name = "UserAgent",
     .constructor = construct_user_agent,
     .methods = kUserAgentMethods,
     .unlisted_methods = Unlisted::Thrown},
    {.name = "Request", .methods = kRequestMethods, .unlisted_methods = Unlisted::Thrown},
    {.name = "Response", .methods = kResponseMethods},
    {.name = "CookieJar",
     .constructor = construct_cookie_jar,
     .methods = kCookieJarMethods,
     .unlisted_methods = Unlisted::Thrown},
};

// One path brings in all four classes under the net capability. That capability does not cover
// files: download_to and upload_from are checked against fs separately, when a request is
// prepared.
constexpr ImportPath kPaths[] = {{.path = "std/net/http",
                                  .classes = kClasses,
                                  .capability = Capability::net,
                                  .hides_below = "std/net"}};

} // namespace

// The span views a constexpr array at namespace scope, so it stays valid for the whole run and the
// caller has nothing to release.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::net_http
