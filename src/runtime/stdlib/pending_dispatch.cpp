// The native dispatchers until the library modules answer through them:
// no native class has static methods yet and no native class can be
// constructed. Path objects already exist (`__file__`), and every Path
// answers `__demolish__`, which removes a temporary it was marked for.

#include "runtime/object.h"
#include "runtime/stdlib/dispatch.h"

#include <filesystem>
#include <fmt/format.h>
#include <system_error>

namespace tevo::stdlib {

namespace {

// Shared by the call and the existence query below, so both go by the same names.
bool is_path_demolish(std::string_view class_name, std::string_view method) {
    return class_name == "Path" && method == "__demolish__";
}

// Expects an Object, which the caller has checked. The mark decides how much goes: "file" removes
// a single entry, "dir" a whole tree, and any other text leaves the disk alone. A missing or
// non-text field does the same.
void remove_marked_temporary(const Value& object) {
    static const Symbol cleanup_field = Symbol::intern("__temp_cleanup");
    static const Symbol path_field = Symbol::intern("path");
    auto* record = object.as<ObjectValue>();
    Value* mark = record->find_field(cleanup_field);
    Value* path = record->find_field(path_field);
    if (!mark || !path || !mark->is_string() || !path->is_string())
        return;
    // Selects the overloads that report through a code instead of throwing, so a failed removal
    // does not reach the script.
    std::error_code ignored;
    std::filesystem::path target(std::string(path->text()));
    if (mark->text() == "file")
        std::filesystem::remove(target, ignored);
    else if (mark->text() == "dir")
        std::filesystem::remove_all(target, ignored);
}

} // namespace

NativeAnswer call_builtin_object_method(Runtime&, const Value& object, std::string_view class_name,
                                        const Value&, std::string_view method,
                                        CallArguments& arguments) {
    // An empty answer says the method is not handled here, which differs from a handled call that
    // failed.
    if (!is_path_demolish(class_name, method) || !object.is(Kind::Object))
        return std::nullopt;
    // Checked before the removal, so a call with wrong arguments deletes nothing.
    if (!arguments.positional.empty() || !arguments.named.empty())
        return Result<Value>(TevoCoreError::runtime("__demolish__() expects 0 arguments"));
    remove_marked_temporary(object);
    return Result<Value>(Value());
}

// Goes by names alone; the call itself also wants the value to be an Object.
bool has_builtin_object_method(std::string_view class_name, std::string_view method) {
    return is_path_demolish(class_name, method);
}

NativeAnswer call_builtin_class_method_named(Runtime&, std::string_view, std::string_view,
                                             CallArguments&) {
    return std::nullopt;
}

NativeAnswer call_builtin_class_method(Runtime&, std::string_view, std::string_view, Positional&) {
    return std::nullopt;
}

bool has_builtin_class_method(std::string_view, std::string_view) {
    return false;
}

// The return type has no form for "not handled", so the refusal is an error naming the class.
Result<Value> construct_builtin_object(Runtime&, std::string_view class_name, CallArguments) {
    return TevoCoreError::runtime(fmt::format("cannot call class '{}' yet", class_name));
}

} // namespace tevo::stdlib
