/*
 * Creates GUI objects and gives the rest of the library its access to their fields. Reads go
 * through field, which resolves weak references and shared cells; writes go through store and then
 * notify the backend, so live widgets can follow the state. The remaining helpers look through
 * shared cells in the same way, so callers can treat a shared value like a plain one.
 */
#include "runtime/stdlib/gui/objects.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/gui/backend.h"
#include "runtime/value/records.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::gui {

namespace {

// Bounds the loop in unshared_value, which a cell that leads back to itself would otherwise keep
// running.
constexpr int kMaxUnsharing = 32;
constexpr double kNumberTolerance = 2.220446049250313e-16;

// No declared fields; the widget classes but Widget itself have the
// built-in parent "Widget".
const NativeClassShape& shape_of(GuiClass klass) {
    // Made once and not changed afterwards, so the returned references stay valid. Shapes are
    // added in enumerator order, which lets the class serve as the index.
    static const std::vector<NativeClassShape> shapes = [] {
        std::vector<NativeClassShape> made;
        made.reserve(kGuiClassCount);
        for (size_t i = 0; i < kGuiClassCount; ++i) {
            auto each = static_cast<GuiClass>(i);
            bool has_parent = is_widget_class(each) && each != GuiClass::Widget;
            made.emplace_back(class_name(each), std::initializer_list<NativeFieldDecl>{},
                              has_parent ? "Widget" : "");
        }
        return made;
    }();
    return shapes[static_cast<size_t>(klass)];
}

// What marks an object as one of this library's: any base value makes the
// object model offer its method calls to the native libraries.
Value gui_marker() {
    auto* entries = new DictBuffer();
    entries->entries.emplace("__gui_object", Value::boolean(true));
    return make_dict(Kind::Dict, entries);
}

// Writes to anything but an Object are ignored. An existing field is replaced in place, a missing
// one is appended.
void store(const Value& object, Symbol name, Value stored, bool weak) {
    if (!object.is(Kind::Object))
        return;
    auto* record = object.as<ObjectValue>();
    // The flag is set on every write, so a field is weak or strong according to its latest store.
    // Callers must pass the same choice here as to stored_with_weak_policy.
    record->set_weak_field(name, weak);
    // The old value is released only once the field holds the new one.
    if (Value* slot = record->find_field(name))
        slot->swap(stored);
    else
        record->fields.emplace_back(name, std::move(stored));
}

} // namespace

TevoCoreError gui_error(std::string_view code, std::string_view message) {
    return TevoCoreError::thrown(fmt::format("{}: {}", code, message));
}

Value native_object(GuiClass klass, NativeFieldTable fields) {
    return make_native_object(shape_of(klass), std::move(fields), gui_marker());
}

// A missing field and a value that is not an Object both read as null, so callers cannot tell them
// from a field that holds null.
Value field(const Value& object, Symbol name) {
    if (!object.is(Kind::Object))
        return Value();
    Value* stored = object.as<ObjectValue>()->find_field(name);
    return stored ? unshared_value(stored->resolve_weak_value()) : Value();
}

// The store must come first: sync_property receives only the object and the name, so a backend has
// to read the new value from the field.
void set_field(const Value& object, Symbol name, Value value) {
    store(object, name, Value::stored_with_weak_policy(std::move(value), false), false);
    backend().sync_property(object, name);
}

// For references that must not keep their target alive. Both the value and the field are marked
// weak, and field resolves the reference when it is read.
void set_weak_field(const Value& object, Symbol name, Value value) {
    store(object, name, Value::stored_with_weak_policy(std::move(value), true), true);
    backend().sync_property(object, name);
}

Value unshared_value(Value value) {
    // The content is copied into a temporary before the assignment, because it lives in the cell
    // that value itself may be the last to hold.
    for (int unwrapped = 0; unwrapped < kMaxUnsharing && value.is(Kind::Cell); ++unwrapped)
        value = Value(cell_content(value));
    return value;
}

// Kinds must match after unwrapping, so 1 and "1" differ. Objects are compared by identity, not by
// their fields, and kinds without a case, such as Array and Dict, are never equal.
bool values_equal(const Value& left_value, const Value& right_value) {
    const Value& left = through_cells(left_value);
    const Value& right = through_cells(right_value);
    if (left.kind() != right.kind())
        return false;
    switch (left.kind()) {
    case Kind::Null: return true;
    case Kind::Boolean: return left.as_boolean() == right.as_boolean();
    case Kind::Number: return std::fabs(left.as_number() - right.as_number()) < kNumberTolerance;
    case Kind::String: return left.text() == right.text();
    case Kind::Object: return same_object(left, right);
    default: return false;
    }
}

bool is_array(const Value& value) {
    return through_cells(value).is(Kind::Array);
}

bool is_dict(const Value& value) {
    return through_cells(value).is(Kind::Dict);
}

// Returns a copy, so changing it leaves the Array alone. Elements keep their own shared cells,
// which the tree walk needs to recognise repeated items. Anything but an Array gives an empty
// list; is_array tells the two apart.
std::vector<Value> array_elements(const Value& value) {
    const Value& plain = through_cells(value);
    return plain.is(Kind::Array) ? array_items(plain).to_vector() : std::vector<Value>();
}

Value new_array(std::vector<Value> items) {
    return make_array(Kind::Array, std::move(items));
}

Value new_dict() {
    return make_dict(Kind::Dict, new DictBuffer());
}

// Shared body of methods that only read a field: it refuses arguments, then returns the value, or
// null if the field is not set.
Result<Value> getter(const Value& object, std::string_view method, size_t count, Symbol name) {
    TRY(expect_count(method, count, 0));
    return field(object, name);
}

} // namespace tevo::stdlib::gui
