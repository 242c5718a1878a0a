/*
 * Builds Path objects and reads paths back out of the values a script passes. A path that is valid
 * UTF-8 lives in the visible slot alone; any other also keeps its raw bytes in a hidden slot, and
 * each read through `exact_path` decides which of the two counts. `path_buf_from_value` takes any
 * value and looks through cells and weak forms first, while `stored_path` starts from the state it
 * is handed and falls back to the former when that is no String.
 */
#include "runtime/stdlib/sdk/path_values.h"

#include "common/utf8.h"
#include "runtime/platform/paths.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/sdk/values.h"
#include "runtime/value/records.h"

namespace tevo::stdlib {

namespace {

const Symbol kPathField = Symbol::intern("path");
// Not a name a script can write, and hidden from slot listings.
const Symbol kBytesField = Symbol::intern("__path bytes");

// The value itself, or what a shared cell or a weak form stands for.
const Value& followed(const Value& value, Value& holder) {
    // A cell's content is returned by reference and leaves `holder` unused; only a weak form is
    // resolved into `holder`, which must therefore outlive the returned reference.
    if (value.is(Kind::Cell))
        return through_cells(value);
    if (is_weak_form(value.kind())) {
        holder = value.resolve_weak_value();
        return holder;
    }
    return value;
}

// The exact bytes behind `shown`, when the object keeps them.
std::string exact_path(ObjectValue& object, std::string_view shown) {
    // The bytes count only while their display text equals `shown`: once a script gives the field
    // another path, the comparison fails and the new text wins over the stale bytes.
    if (Value* bytes = object.find_field(kBytesField))
        if (bytes->is(Kind::BinaryString) && platform::display_path(bytes->text()) == shown)
            return std::string(bytes->text());
    return std::string(shown);
}

} // namespace

Value path_object(std::string path) {
    static const NativeClassShape shape("Path", {{"path", "String"}});
    bool exact = utf8::is_valid(path);
    // `path` is copied here, not moved, because the raw bytes may still go into the hidden slot
    // below. The bytes 61 FF, for example, show as "a" plus U+FFFD and are kept as they are beside
    // that text.
    std::string text = exact ? path : platform::display_path(path);
    NativeFieldTable fields;
    fields.reserve(2);
    fields.emplace_back(kPathField, Value::string(text));
    if (!exact)
        fields.emplace_back(kBytesField, Value::binary(std::move(path)));
    return make_native_object(shape, std::move(fields), Value::string(std::move(text)));
}

bool is_path_object(const Value& value) {
    static const Symbol kPath = Symbol::intern("Path");
    return value.is(Kind::Object) && value.as<ObjectValue>()->klass &&
           value.as<ObjectValue>()->klass->name == kPath;
}

std::string path_buf_from_value(const Value& value) {
    Value holder;
    const Value& target = followed(value, holder);
    if (target.is_string())
        return std::string(target.text());
    if (target.is(Kind::Object)) {
        auto* object = target.as<ObjectValue>();
        if (object->klass && object->klass->name == "Path") {
            Value* field = object->find_field(kPathField);
            return field && field->is_string() ? exact_path(*object, field->text()) : std::string();
        }
    }
    return target.render();
}

std::string stored_path(const Value& object, const Value& state) {
    if (object.is(Kind::Object) && state.is_string())
        return exact_path(*object.as<ObjectValue>(), state.text());
    return path_buf_from_value(state);
}

} // namespace tevo::stdlib
