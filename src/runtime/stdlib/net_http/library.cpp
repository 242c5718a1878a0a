#include "runtime/stdlib/net_http/http_library.h"
#include "runtime/stdlib/net_http/http_methods.h"

namespace tevo::stdlib::net_http {

namespace {

ExportTable exports(std::string_view) {
    ExportTable table;
    for (std::string_view name : {"UserAgent", "Request", "Response", "CookieJar"})
        table.insert_or_assign(std::string(name), Value::builtin_class(name));
    return table;
}

NativeEntry find_constructor(std::string_view class_name) {
    if (class_name == "UserAgent")
        return construct_user_agent;
    if (class_name == "CookieJar")
        return construct_cookie_jar;
    return nullptr;
}

NativeEntry method_of(std::string_view class_name, std::string_view method) {
    if (class_name == "UserAgent")
        return user_agent_method(method);
    if (class_name == "Request")
        return request_method(method);
    if (class_name == "CookieJar")
        return cookie_jar_method(method);
    if (class_name == "Response")
        return response_method(method);
    return nullptr;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    return method_of(class_name, method) != nullptr;
}

// Every method of UserAgent, Request and CookieJar is answered here, the
// unknown ones with an error naming the class; an unknown Response method
// goes on to the generic failure.
NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (NativeEntry entry = method_of(class_name, method))
        return entry;
    if (class_name == "UserAgent" || class_name == "Request" || class_name == "CookieJar")
        return unsupported_method;
    return nullptr;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_constructor = find_constructor,
    .find_object_method = find_object_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::net_http
