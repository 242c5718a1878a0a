#include "runtime/stdlib/io/path_object.h"

#include "common/utf8.h"
#include "runtime/object/object.h"

namespace tevo::stdlib::io {

Value path_object_with_cleanup(Runtime& runtime, std::string path,
                               std::optional<std::string_view> cleanup) {
    static const Symbol kPath = Symbol::intern("Path");
    static const Symbol kPathField = Symbol::intern("path");
    static const Symbol kString = Symbol::intern("String");
    static const Symbol kCleanupField = Symbol::intern("__temp_cleanup");

    std::string text = utf8::is_valid(path) ? std::move(path) : utf8::encode(utf8::decode_lossy(path));
    auto klass = Ref<UserClassValue>::make();
    klass->name = kPath;
    FieldSpec field;
    field.name = kPathField;
    field.declared_type = kString;
    klass->fields.push_back(field);

    auto object = Ref<ObjectValue>::make();
    object->klass = std::move(klass);
    object->fields.emplace_back(kPathField, Value::string(text));
    object->base = Value::string(text);
    if (cleanup) {
        object->fields.emplace_back(kCleanupField, Value::string(*cleanup));
        object_model::track_new_object(runtime, *object);
    }
    return Value::from(Kind::Object, std::move(object));
}

} // namespace tevo::stdlib::io
