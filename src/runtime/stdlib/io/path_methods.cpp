// Methods of Path objects. Every Path answers `__demolish__`, which
// removes the temporary file or directory the Path was marked for.

#include "runtime/collection/common.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/io/io_library.h"

#include <filesystem>
#include <system_error>

namespace tevo::stdlib::io {

namespace {

void remove_marked_temporary(const Value& object) {
    static const Symbol cleanup_field = Symbol::intern("__temp_cleanup");
    static const Symbol path_field = Symbol::intern("path");
    auto* record = object.as<ObjectValue>();
    Value* mark = record->find_field(cleanup_field);
    Value* path = record->find_field(path_field);
    if (!mark || !path || !mark->is_string() || !path->is_string())
        return;
    std::error_code ignored;
    std::filesystem::path target(std::string(path->text()));
    if (mark->text() == "file")
        std::filesystem::remove(target, ignored);
    else if (mark->text() == "dir")
        std::filesystem::remove_all(target, ignored);
}

Result<Value> path_demolish(NativeCall& call) {
    size_t count = call.positional().size() + call.named().size();
    TRY(collection::common::require_arity("__demolish__", count, 0));
    if (call.receiver->is(Kind::Object))
        remove_marked_temporary(*call.receiver);
    return Value();
}

bool is_path_demolish(std::string_view class_name, std::string_view method) {
    return class_name == "Path" && method == "__demolish__";
}

NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    return is_path_demolish(class_name, method) ? path_demolish : nullptr;
}

} // namespace

const NativeLibrary library = {
    .find_object_method = find_object_method,
    .has_object_method = is_path_demolish,
};

} // namespace tevo::stdlib::io
