#include "runtime/stdlib/net_smtp/mailer_methods.h"
#include "runtime/stdlib/net_smtp/smtp_library.h"

namespace tevo::stdlib::net_smtp {

namespace {

ExportTable exports(std::string_view) {
    ExportTable table;
    table.insert_or_assign("Mailer", Value::builtin_class("Mailer"));
    table.insert_or_assign("MailResult", Value::builtin_class("MailResult"));
    return table;
}

NativeEntry find_constructor(std::string_view class_name) {
    return class_name == "Mailer" ? construct_mailer : nullptr;
}

bool has_class_method(std::string_view class_name, std::string_view method) {
    return class_name == "Mailer" && method == "capabilities";
}

NativeEntry find_class_method(std::string_view class_name, std::string_view method) {
    return has_class_method(class_name, method) ? mailer_capabilities : nullptr;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Mailer")
        return method == "send" || method == "send_async";
    return class_name == "MailResult" && method == "to_Dict";
}

// Every method of the two classes is answered here, the unknown ones with
// an error naming the class.
NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Mailer") {
        if (method == "send")
            return mailer_send;
        if (method == "send_async")
            return mailer_send_async;
        return unsupported_method;
    }
    if (class_name == "MailResult")
        return method == "to_Dict" ? mail_result_to_dict : unsupported_method;
    return nullptr;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_constructor = find_constructor,
    .find_class_method = find_class_method,
    .find_object_method = find_object_method,
    .has_class_method = has_class_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::net_smtp
