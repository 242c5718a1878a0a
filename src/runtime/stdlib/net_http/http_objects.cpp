/*
 * Creates the client's native objects and gives the other code its access to their fields by name.
 * A stored value may sit inside a cell, so the readers look through it before they test a kind or
 * hand out a pointer, and writes either replace the whole slot or reach the Dict inside it.
 * Helpers at the end turn a value into HTTP text and fetch a required String from a state Dict.
 */
#include "runtime/stdlib/net_http/http_objects.h"

#include "common/ascii.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::net_http {

namespace {

// Objects of one class share one static shape. A name that matches none of the three tests gets
// the CookieJar shape.
const NativeClassShape& shape_of(std::string_view class_name) {
    static const NativeClassShape kUserAgent("UserAgent");
    static const NativeClassShape kRequest("Request");
    static const NativeClassShape kResponse("Response");
    static const NativeClassShape kCookieJar("CookieJar");
    if (class_name == "UserAgent")
        return kUserAgent;
    if (class_name == "Request")
        return kRequest;
    if (class_name == "Response")
        return kResponse;
    return kCookieJar;
}

// Each call allocates its own buffer, so a request's headers and query never share entries.
Value empty_dict() {
    return make_dict(Kind::Dict, new DictBuffer());
}

} // namespace

Value object(std::string_view class_name, StateTable state) {
    return make_native_object_from_state(shape_of(class_name), std::move(state), Kind::Dict);
}

Value request_object(std::string_view method, std::string_view url) {
    return object("Request", {{"method", Value::string(ascii::uppered(method))},
                              {"url", Value::string(url)},
                              {"headers", empty_dict()},
                              {"query", empty_dict()},
                              {"body", Value()}});
}

// `success` is worked out here, once, from the status: 204 gives true, 304 and 599 give false. A
// later write to the status field leaves it as it was.
Value response_object(std::string reason, std::string url, std::string content, double status,
                      Value headers) {
    return object("Response", {{"status", Value::number(status)},
                               {"reason", Value::string(std::move(reason))},
                               {"url", Value::string(std::move(url))},
                               {"content", Value::string(std::move(content))},
                               {"headers", std::move(headers)},
                               {"success", Value::boolean(status >= 200 && status < 300)}});
}

const Value* state_field(const Value& object, std::string_view key) {
    if (!object.is(Kind::Object))
        return nullptr;
    Value* stored = object.as<ObjectValue>()->find_field(Symbol::intern(key));
    return stored ? &through_cells(*stored) : nullptr;
}

// Does nothing when the value is no Object. An existing slot is replaced whole, cell included;
// after the swap `stored` holds the old value and releases it on return.
void set_state_field(const Value& object, std::string_view key, Value value) {
    if (!object.is(Kind::Object))
        return;
    Value stored = Value::stored_with_weak_policy(std::move(value), false);
    auto* record = object.as<ObjectValue>();
    Symbol name = Symbol::intern(key);
    // The old value goes only once the field holds the new one.
    if (Value* slot = record->find_field(name))
        slot->swap(stored);
    else
        record->fields.emplace_back(name, std::move(stored));
}

Value* writable_dict_field(const Value& object, std::string_view key) {
    if (!object.is(Kind::Object))
        return nullptr;
    Value* stored = object.as<ObjectValue>()->find_field(Symbol::intern(key));
    if (!stored)
        return nullptr;
    // The kind is tested on the cell's content, not on the cell, and the pointer leads to that
    // content, so an insert through it changes the object's own field.
    Value& content = stored->is(Kind::Cell) ? cell_content(*stored) : *stored;
    return content.is(Kind::Dict) ? &content : nullptr;
}

// The pointer refers into the value passed in, which must outlive its use.
const Value* as_dict(const Value& value) {
    const Value& plain = through_cells(value);
    return plain.is(Kind::Dict) ? &plain : nullptr;
}

std::string render_string(const Value& value) {
    const Value& plain = through_cells(value);
    switch (plain.kind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return plain.as_boolean() ? "true" : "false";
    case Kind::String: return std::string(plain.text());
    case Kind::Number: {
        double number = plain.as_number();
        if (std::isnan(number))
            return "NaN";
        if (std::isinf(number))
            return number < 0 ? "-inf" : "inf";
        // Fixed form has no exponent, so 1e21 is written as a 1 and 21 zeros. The longest results,
        // negative numbers near 1e-308, take under 330 characters and fit the buffer.
        char buffer[400];
        auto end =
            std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr;
        return std::string(buffer, end);
    }
    default: return plain.render();
    }
}

Result<std::string> string_field(const Value& dict, std::string_view key,
                                 std::string_view class_name) {
    const Value* table = as_dict(dict);
    if (table) {
        auto found = dict_buffer(*table).entries.find(std::string(key));
        // Nothing is converted here: a Number under the key gives the same error as a missing key
        // or a value that is no Dict.
        if (found != dict_buffer(*table).entries.end() && through_cells(found->second).is_string())
            return std::string(through_cells(found->second).text());
    }
    return TevoCoreError::runtime(fmt::format("{} internal state missing", class_name));
}

} // namespace tevo::stdlib::net_http
