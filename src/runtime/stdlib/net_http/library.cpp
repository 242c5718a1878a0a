// The rows of std/net/http: its four classes and their methods.

#include "runtime/stdlib/net_http/http_library.h"
#include "runtime/stdlib/net_http/http_methods.h"

namespace tevo::stdlib::net_http {

namespace {

// Named arguments reach the methods, which ignore them.
constexpr NamedArguments kIgnored = NamedArguments::Passed;

constexpr MethodRow kUserAgentMethods[] = {
    {"get", agent_verb, kIgnored},
    {"head", agent_verb, kIgnored},
    {"post", agent_verb, kIgnored},
    {"put", agent_verb, kIgnored},
    {"patch", agent_verb, kIgnored},
    {"delete", agent_verb, kIgnored},
    {"options", agent_verb, kIgnored},
    {"get_async", agent_verb, kIgnored},
    {"head_async", agent_verb, kIgnored},
    {"post_async", agent_verb, kIgnored},
    {"put_async", agent_verb, kIgnored},
    {"patch_async", agent_verb, kIgnored},
    {"delete_async", agent_verb, kIgnored},
    {"options_async", agent_verb, kIgnored},
    {"request", agent_request, kIgnored},
    {"request_async", agent_request, kIgnored},
    {"build_request", agent_build_request, kIgnored},
    {"send", agent_send, kIgnored},
    {"send_async", agent_send, kIgnored},
};

constexpr MethodRow kRequestMethods[] = {
    {"url", request_text_field, kIgnored},
    {"method", request_text_field, kIgnored},
    {"header", request_header, kIgnored},
    {"headers", request_headers, kIgnored},
    {"query", request_query, kIgnored},
    {"json", request_json, kIgnored},
    {"body", request_value_field, kIgnored},
    {"timeout", request_value_field, kIgnored},
    {"retries", request_value_field, kIgnored},
    {"max_redirect", request_value_field, kIgnored},
    {"download_to", request_value_field, kIgnored},
    {"upload_from", request_value_field, kIgnored},
    {"tls_identity", request_value_field, kIgnored},
    {"auth_bearer", request_auth_bearer, kIgnored},
    {"send", request_send, kIgnored},
    {"send_async", request_send, kIgnored},
};

constexpr MethodRow kCookieJarMethods[] = {
    {"add", jar_add, kIgnored},
    {"clear", jar_clear, kIgnored},
    {"cookie_header", jar_cookie_header, kIgnored},
};

constexpr MethodRow kResponseMethods[] = {
    {"status", response_status, kIgnored},
    {"reason", response_field, kIgnored},
    {"headers", response_headers, kIgnored},
    {"header", response_header, kIgnored},
    {"content", response_field, kIgnored},
    {"json", response_json, kIgnored},
    {"success", response_success, kIgnored},
    {"expect_success", response_expect_success, kIgnored},
    {"to_Dict", response_to_dict, kIgnored},
    {"url", response_field, kIgnored},
};

// An unknown method of a UserAgent, Request or CookieJar fails naming the
// class; one of a Response goes on to its base value.
constexpr ClassRows kClasses[] = {
    {.name = "UserAgent",
     .constructor = construct_user_agent,
     .methods = kUserAgentMethods,
     .other_methods = unsupported_method},
    {.name = "Request", .methods = kRequestMethods, .other_methods = unsupported_method},
    {.name = "Response", .methods = kResponseMethods},
    {.name = "CookieJar",
     .constructor = construct_cookie_jar,
     .methods = kCookieJarMethods,
     .other_methods = unsupported_method},
};

constexpr ImportPath kPaths[] = {{.path = "std/net/http", .classes = kClasses}};

} // namespace

std::span<const ImportPath> import_paths() { return kPaths; }

} // namespace tevo::stdlib::net_http
