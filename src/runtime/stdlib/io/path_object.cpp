/*
 * Makes Path objects and reads path strings back from values. A path that is valid UTF-8 lives in
 * the `path` field alone; any other is shown there in display form, with its exact bytes in a
 * hidden second field. Reading returns those bytes only while they still match the visible text.
 * PathCall reads its receiver through stored_path, while arguments go through path_buf_from_value.
 */
#include "common/utf8.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/io/paths.h"
#include "runtime/stdlib/io/temporaries.h"
#include "runtime/stdlib/sdk.h"

namespace tevo::stdlib::io {

namespace {

const Symbol kPathField = Symbol::intern("path");
// Not a name a script can write, and hidden from slot listings.
const Symbol kBytesField = Symbol::intern("__path bytes");

// The value itself, or what a shared cell or a weak form stands for.
const Value& followed(const Value& value, Value& holder) {
    if (value.is(Kind::Cell))
        return through_cells(value);
    if (is_weak_form(value.kind())) {
        // The resolved value is kept in the caller's holder, so the returned reference stays valid
        // as long as the holder does.
        holder = value.resolve_weak_value();
        return holder;
    }
    return value;
}

// The exact bytes behind `shown`, when the object keeps them.
std::string exact_path(ObjectValue& object, std::string_view shown) {
    // Comparing display forms catches a `path` field changed since creation: the hidden bytes are
    // then stale and the visible text is used.
    if (Value* bytes = object.find_field(kBytesField))
        if (bytes->is(Kind::BinaryString) && platform::display_path(bytes->text()) == shown)
            return std::string(bytes->text());
    return std::string(shown);
}

} // namespace

Value path_object_with_cleanup(Runtime& runtime, std::string path,
                               std::optional<std::string_view> cleanup) {
    static const NativeClassShape shape("Path", {{"path", "String"}});
    std::optional<TemporaryKind> temporary;
    // An absent cleanup equals neither word, so the Path stays an ordinary one, as it does for
    // other text.
    if (cleanup == "file" || cleanup == "dir")
        temporary = cleanup == "dir" ? TemporaryKind::dir : TemporaryKind::file;
    // Resolved at creation, so a later change of the current directory cannot point the removal
    // elsewhere. It must also come before `path` is moved from below.
    std::string temporary_path = temporary ? platform::resolve_fs_path(path) : std::string();
    bool exact = utf8::is_valid(path);
    std::string text = exact ? path : platform::display_path(path);
    NativeFieldTable fields;
    fields.reserve(2);
    fields.emplace_back(kPathField, Value::string(text));
    if (!exact)
        fields.emplace_back(kBytesField, Value::binary(std::move(path)));
    // The base value takes `text` by move, so the field's copy has to be made first.
    Value object = make_native_object(shape, std::move(fields), Value::string(std::move(text)));
    // Only a temporary has anything to do when demolished.
    if (temporary) {
        auto& record = *object.as<ObjectValue>();
        mark_temporary(runtime, record, *temporary, std::move(temporary_path));
        object_model::track_new_object(runtime, record);
    }
    return object;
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
            // A Path whose field is missing or no longer a String counts as the empty path; it is
            // not rendered.
            return field && field->is_string() ? exact_path(*object, field->text()) : std::string();
        }
    }
    return target.render();
}

std::string stored_path(const Value& object, const Value& state) {
    // The text comes from the state; the object is needed for its hidden bytes.
    if (object.is(Kind::Object) && state.is_string())
        return exact_path(*object.as<ObjectValue>(), state.text());
    return path_buf_from_value(state);
}

} // namespace tevo::stdlib::io
