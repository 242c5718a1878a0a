// UserAgent, Request and CookieJar: the constructors, the verbs that send,
// the Request builders and the jar's own methods.

#include "common/ascii.h"
#include "runtime/stdlib/net_http/execution.h"
#include "runtime/stdlib/net_http/http_methods.h"
#include "runtime/stdlib/net_http/http_objects.h"
#include "runtime/stdlib/sdk/capabilities.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::net_http {

namespace {

// Makes a new buffer at each call, so objects built here do not begin with one shared dict.
Value empty_dict() {
    return make_dict(Kind::Dict, new DictBuffer());
}

// Null means the script passed fewer arguments, which most callers treat as "leave it as it is".
// The result points into the call's own arguments, so it must not be kept after the call.
const Value* argument(NativeCall& call, size_t index) {
    return index < call.positional().size() ? &call.positional()[index] : nullptr;
}

// "net" is asked at every send, blocking or not: a denial can come into
// force after the import.
Result<Value> dispatch_send(NativeCall& call, const Value& agent, const Value& request,
                            bool async) {
    TRY(require_capability(call, Capability::net));
    if (async)
        return task_http_request_async(call.runtime, agent, request);
    return execute_http_task(call.runtime, agent, request);
}

// The datum holds two things for the verb methods: this flag and the HttpVerb number in the
// remaining bits.
bool in_task(const NativeCall& call) {
    return call.datum & kInTask;
}

// By HttpVerb.
constexpr std::string_view kVerbNames[] = {"GET",   "HEAD",   "POST",   "PUT",
                                           "PATCH", "DELETE", "OPTIONS"};

// The request's headers as a new Dict to change and store back.
Value headers_copy(const Value& request) {
    // A missing field, or one that is not a dict, counts as no headers. Changes to the result
    // reach the request only through store_headers.
    const Value* current = state_field(request, "headers");
    return current && as_dict(*current) ? *as_dict(*current) : empty_dict();
}

void store_headers(const Value& request, Value headers) {
    set_state_field(request, "headers", std::move(headers));
}

} // namespace

// get, head, delete and options (url, headers); post, put and patch (url,
// body, headers); each also as _async.
Result<Value> agent_verb(NativeCall& call) {
    bool async = in_task(call);
    // The flag has to be masked off before the datum can serve as an index, otherwise each async
    // verb would read past the table. The order of kVerbNames must follow HttpVerb.
    std::string method(kVerbNames[call.datum & ~kInTask]);
    std::string url;
    if (const Value* given = argument(call, 0))
        url = TRY(call.runtime.render_value(*given));
    Value request = request_object(method, url);
    bool with_body = method == "POST" || method == "PUT" || method == "PATCH";
    if (with_body) {
        if (const Value* body = argument(call, 1))
            set_state_field(request, "body", *body);
    }
    // In get(url, h) the headers are argument 1, in post(url, b, h) argument 2. A value that is
    // not a dict is passed over without an error. The dict is stored as given, without the
    // lower-casing that request_header does.
    if (const Value* headers = argument(call, with_body ? 2 : 1); headers && as_dict(*headers))
        set_state_field(request, "headers", *as_dict(*headers));
    return dispatch_send(call, *call.receiver, request, async);
}

// The general form of agent_verb: the method is whatever text the first argument renders to and is
// not looked up in kVerbNames. Body and headers may follow as arguments 2 and 3, whatever the
// method.
Result<Value> agent_request(NativeCall& call) {
    if (call.positional().size() < 2)
        return TevoCoreError::runtime("UserAgent.request expects method and url");
    std::string method = TRY(call.runtime.render_value(call.positional()[0]));
    std::string url = TRY(call.runtime.render_value(call.positional()[1]));
    Value request = request_object(method, url);
    if (const Value* body = argument(call, 2))
        set_state_field(request, "body", *body);
    if (const Value* headers = argument(call, 3); headers && as_dict(*headers))
        set_state_field(request, "headers", *as_dict(*headers));
    return dispatch_send(call, *call.receiver, request, in_task(call));
}

// Only builds the object, so "net" is not asked here but when the request is sent. The receiver is
// not read, so none of the agent's settings enter the request at this point.
Result<Value> agent_build_request(NativeCall& call) {
    if (call.positional().size() != 2)
        return TevoCoreError::runtime("UserAgent.build_request() expects method and url");
    std::string method = TRY(call.runtime.render_value(call.positional()[0]));
    std::string url = TRY(call.runtime.render_value(call.positional()[1]));
    return request_object(method, url);
}

// The same send as request_send with the roles swapped: here the receiver is the agent and the
// argument is the request.
Result<Value> agent_send(NativeCall& call) {
    const Value* request = argument(call, 0);
    if (!request || !request->is(Kind::Object))
        return TevoCoreError::runtime("UserAgent.send expects a Request");
    return dispatch_send(call, *call.receiver, *request, in_task(call));
}

// The receiver is the request here, so the agent comes from the argument and is required. The flag
// is read first because the error text names the method that was called.
Result<Value> request_send(NativeCall& call) {
    bool async = in_task(call);
    const Value* agent = argument(call, 0);
    if (!agent || !agent->is(Kind::Object))
        return TevoCoreError::runtime(async ? "Request.send_async expects a UserAgent"
                                            : "Request.send expects a UserAgent");
    return dispatch_send(call, *agent, *call.receiver, async);
}

// url and method: the text form of the value.
Result<Value> request_text_field(NativeCall& call) {
    // The method's own name is the key of the state field, so one function serves several methods,
    // and a method bound to it must be named like its field. When rendering fails, TRY returns
    // before the field is touched. Without an argument the field stays and the request is still
    // returned for chaining.
    if (const Value* given = argument(call, 0))
        set_state_field(*call.receiver, call.name,
                        Value::string(TRY(call.runtime.render_value(*given))));
    return *call.receiver;
}

// body, timeout, retries, max_redirect, download_to, upload_from and
// tls_identity: the value itself.
Result<Value> request_value_field(NativeCall& call) {
    // Nothing is rendered, so a number or an object keeps its kind in the state. An explicit null
    // is an argument too and overwrites the field, while leaving the argument out does not.
    if (const Value* given = argument(call, 0))
        set_state_field(*call.receiver, call.name, *given);
    return *call.receiver;
}

Result<Value> request_header(NativeCall& call) {
    if (call.positional().size() != 2)
        return TevoCoreError::runtime("Request.header expects name and value");
    // Lower-casing makes names that differ only in case one entry: "Accept" set after "accept"
    // replaces it. Both texts are rendered before the headers are copied, so a failure leaves the
    // request as it was.
    std::string name = ascii::lowered(TRY(call.runtime.render_value(call.positional()[0])));
    std::string value = TRY(call.runtime.render_value(call.positional()[1]));
    Value headers = headers_copy(*call.receiver);
    mutable_dict(headers).entries.insert_or_assign(std::move(name),
                                                   Value::string(std::move(value)));
    store_headers(*call.receiver, std::move(headers));
    return *call.receiver;
}

// Merges into the headers already set: a given name replaces its old value and the others stay.
// Unlike request_header, a missing or unsuitable argument is no error and changes nothing.
Result<Value> request_headers(NativeCall& call) {
    const Value* given = argument(call, 0);
    const Value* dict = given ? as_dict(*given) : nullptr;
    if (!dict)
        return *call.receiver;
    Value headers = headers_copy(*call.receiver);
    auto& entries = mutable_dict(headers).entries;
    for (const auto& [name, value] : dict_buffer(*dict).entries)
        entries.insert_or_assign(ascii::lowered(name), Value::string(render_string(value)));
    store_headers(*call.receiver, std::move(headers));
    return *call.receiver;
}

// Replaces the whole query where request_headers merges, so calling it without a usable argument
// empties the query. In a pair list a repeated key keeps its last value: a=1 then a=2 stores a=2.
Result<Value> request_query(NativeCall& call) {
    const Value* given = argument(call, 0);
    auto* query = new DictBuffer();
    if (given && as_dict(*given)) {
        query->entries = dict_buffer(*as_dict(*given)).entries;
    } else if (given && given->is(Kind::PairList)) {
        for (const auto& [key, value] : pair_list_items(*given))
            query->entries.insert_or_assign(key, value);
    }
    set_state_field(*call.receiver, "query", make_dict(Kind::Dict, query));
    return *call.receiver;
}

Result<Value> request_json(NativeCall& call) {
    const Value* given = argument(call, 0);
    if (!given)
        return *call.receiver;
    // Rendered before any field is written, so a value that fails to render changes neither the
    // body nor the headers.
    std::string body = TRY(call.runtime.render_value(*given));
    set_state_field(*call.receiver, "body", Value::string(std::move(body)));
    Value headers = headers_copy(*call.receiver);
    auto& entries = mutable_dict(headers).entries;
    // A content type chosen earlier is kept. The test finds it under the lower-case key because
    // request_header and request_headers store names that way; the key here must stay in lower
    // case to match.
    if (!entries.contains("content-type"))
        entries.insert_or_assign("content-type", Value::string("application/json"));
    store_headers(*call.receiver, std::move(headers));
    return *call.receiver;
}

Result<Value> request_auth_bearer(NativeCall& call) {
    std::string token;
    if (const Value* given = argument(call, 0))
        token = TRY(call.runtime.render_value(*given));
    Value headers = headers_copy(*call.receiver);
    // Uses the same lower-case key that request_header would, so whichever of the two is called
    // last decides the header.
    mutable_dict(headers).entries.insert_or_assign("authorization",
                                                   Value::string("Bearer " + token));
    store_headers(*call.receiver, std::move(headers));
    return *call.receiver;
}

Result<Value> jar_add(NativeCall& call) {
    if (call.positional().size() != 2)
        return TevoCoreError::runtime("CookieJar.add() expects two arguments");
    std::string url = TRY(call.runtime.render_value(call.positional()[0]));
    std::string cookie = TRY(call.runtime.render_value(call.positional()[1]));
    // The key is the URL's full text, so a second cookie for the same URL replaces the first. If
    // no writable dict is found, nothing is stored and the jar is returned all the same.
    if (Value* cookies = writable_dict_field(*call.receiver, "cookies"))
        mutable_dict(*cookies).entries.insert_or_assign(std::move(url),
                                                        Value::string(std::move(cookie)));
    return *call.receiver;
}

Result<Value> jar_clear(NativeCall& call) {
    // Puts a new dict in the field whatever it held before, so the jar is usable again even if the
    // field was not a dict.
    set_state_field(*call.receiver, "cookies", empty_dict());
    return *call.receiver;
}

Result<Value> jar_cookie_header(NativeCall& call) {
    std::string url;
    if (const Value* given = argument(call, 0))
        url = TRY(call.runtime.render_value(*given));
    const Value* cookies = state_field(*call.receiver, "cookies");
    if (!cookies || !as_dict(*cookies))
        return Value();
    const auto& entries = dict_buffer(*as_dict(*cookies)).entries;
    // An exact match on the text, with no rule for hosts or paths: a cookie added for "host/a" is
    // not found for "host/a/b". No match gives an empty Value, not an error.
    auto found = entries.find(url);
    return found == entries.end() ? Value() : through_cells(found->second);
}

Result<Value> construct_user_agent(NativeCall& call) {
    // The defaults go in first so that named arguments can replace them. Certificate checks start
    // switched on and redirects at 10; an empty Value marks a setting that was not given.
    StateTable state = {
        {"agent", Value()},           {"default_headers", empty_dict()},
        {"cookie_jar", Value()},      {"tls_identity", Value()},
        {"tls_ca", Value()},          {"tls_verify", Value::boolean(true)},
        {"tls_server_name", Value()}, {"tls_min_version", Value()},
        {"tls_ciphers", Value()},     {"max_redirect", Value::number(10)},
    };
    // Names are not compared with the table above, so an unlisted one becomes a further field.
    // Values are stored without a check of their kind, and positional arguments are not read.
    for (const NamedArgument& named : call.named())
        state.insert_or_assign(named.name, named.value);
    return object("UserAgent", std::move(state));
}

// The field starts as an empty dict because jar_add looks for a dict there to write into.
Result<Value> construct_cookie_jar(NativeCall&) {
    return object("CookieJar", {{"cookies", empty_dict()}});
}

} // namespace tevo::stdlib::net_http
