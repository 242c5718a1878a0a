// The methods of a Response: each reads one field as it is now, with a
// fallback when it is missing.

#include "common/ascii.h"
#include "runtime/stdlib/net_http/http_methods.h"
#include "runtime/stdlib/net_http/http_objects.h"
#include "runtime/stdlib/sdk/services.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_http {

namespace {

// The fallback is built before the lookup, so it costs its construction even when the field
// exists.
Value field_or(const Value& response, std::string_view key, Value fallback) {
    const Value* value = state_field(response, key);
    return value ? *value : fallback;
}

Value status_of(const Value& response) {
    return field_or(response, "status", Value::number(0));
}
// The fallback dict is a new one on each call, so a script that changes it affects no other
// response.
Value headers_of(const Value& response) {
    return field_or(response, "headers", make_dict(Kind::Dict, new DictBuffer()));
}
// A missing field counts as failure. The status is not consulted, so expect_success and to_Dict
// follow the stored flag alone.
bool succeeded(const Value& response) {
    const Value* success = state_field(response, "success");
    return success && success->is_truthy();
}

} // namespace

Result<Value> response_status(NativeCall& call) {
    return status_of(*call.receiver);
}
// The method's own name is the state key: calling reason() reads "reason". A missing field gives
// Null.
Result<Value> response_field(NativeCall& call) {
    return field_or(*call.receiver, call.name, Value());
}
Result<Value> response_headers(NativeCall& call) {
    return headers_of(*call.receiver);
}
Result<Value> response_success(NativeCall& call) {
    return Value::boolean(succeeded(*call.receiver));
}

Result<Value> response_header(NativeCall& call) {
    std::string name;
    // Lower-cased because the transfer stores received header names in lower case, so
    // "Content-Type" finds "content-type". Called without an argument, the name stays empty.
    if (!call.positional().empty())
        name = ascii::lowered(render_string(call.positional()[0]));
    const Value* headers = state_field(*call.receiver, "headers");
    if (!headers || !as_dict(*headers))
        return Value();
    const auto& entries = dict_buffer(*as_dict(*headers)).entries;
    auto found = entries.find(name);
    return found == entries.end() ? Value() : found->second;
}

// Hands back the receiver itself on success, so that calls can be chained, as in
// expect_success().json(). On failure the message shows the stored status, or 0 when there is
// none.
Result<Value> response_expect_success(NativeCall& call) {
    if (succeeded(*call.receiver))
        return *call.receiver;
    const Value* status = state_field(*call.receiver, "status");
    return TevoCoreError::thrown(
        fmt::format("HTTP request failed with status {}", status ? render_string(*status) : "0"));
}

// Nothing is cached: each call decodes the content again. Missing content reaches the decoder as
// empty text, and whatever the decoder answers, an error included, is passed on.
Result<Value> response_json(NativeCall& call) {
    const Value* content = state_field(*call.receiver, "content");
    const JsonService* json = TRY(require_service(services().json));
    return json->decode(content ? render_string(*content) : std::string());
}

// Uses the same helpers as the single methods, so missing fields show the same fallbacks: status
// 0, an empty headers dict, success false and Null for the rest. All six keys are therefore
// present in the result.
Result<Value> response_to_dict(NativeCall& call) {
    const Value& response = *call.receiver;
    auto* table = new DictBuffer();
    auto& entries = table->entries;
    entries.emplace("status", status_of(response));
    entries.emplace("reason", field_or(response, "reason", Value()));
    entries.emplace("url", field_or(response, "url", Value()));
    entries.emplace("content", field_or(response, "content", Value()));
    entries.emplace("headers", headers_of(response));
    entries.emplace("success", Value::boolean(succeeded(response)));
    return make_dict(Kind::Dict, table);
}

} // namespace tevo::stdlib::net_http
