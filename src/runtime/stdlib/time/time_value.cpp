// Time objects: their state, the constructor, and zone arguments.

#include "runtime/object/object.h"
#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"
#include "runtime/value/records.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace tevo::stdlib::time {

namespace {

// Field order matters here: native_object pairs values with fields by position, so each
// initializer list for this shape gives the epoch first and the zone name second.
const NativeClassShape& time_shape() {
    static const NativeClassShape shape("Time", {{"epoch"}, {"timezone"}});
    return shape;
}

// A clock set before 1970 reads as 0. Whole seconds and the nanoseconds left over are converted
// separately and then added: 1500000000 s and 250000000 ns give 1500000000.25.
double clock_epoch() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0)
        return 0;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1e9;
}

template <typename Integer>
Integer truncate_saturating(double value) {
    // NaN has to go first: it compares false with both bounds and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr auto lowest = std::numeric_limits<Integer>::min();
    constexpr auto highest = std::numeric_limits<Integer>::max();
    if (value <= static_cast<double>(lowest))
        return lowest;
    // The test is >= because the largest int64_t has no exact double and rounds up to 2^63, which
    // no longer fits. With > that value would reach the cast. Past both bounds the cast only drops
    // the fraction, so -3.9 becomes -3.
    if (value >= static_cast<double>(highest))
        return highest;
    return static_cast<Integer>(value);
}

} // namespace

int32_t truncate_to_int32(double value) {
    return truncate_saturating<int32_t>(value);
}

int64_t truncate_to_int64(double value) {
    return truncate_saturating<int64_t>(value);
}

// Values and field specs are walked in step, with nothing comparing their counts, so a caller must
// not pass more values than the shape has fields.
Value native_object(const NativeClassShape& shape, std::initializer_list<Value> values) {
    const std::vector<FieldSpec>& specs = shape.fields();
    NativeFieldTable fields;
    fields.reserve(specs.size());
    auto* table = new DictBuffer();
    table->entries.reserve(specs.size());
    const FieldSpec* spec = specs.data();
    for (const Value& value : values) {
        fields.emplace_back(spec->name, value);
        table->entries.emplace(spec->name.str(), value);
        ++spec;
    }
    return make_native_object(shape, std::move(fields), make_dict(Kind::ReadOnlyDict, table));
}

// The pointer leads into the Dict's own entries, so it holds only while that Dict lives and is not
// changed. The state must already be known to be a Dict, which time_parts checks before calling.
const Value* state_entry(const Value& state, std::string_view key) {
    const auto& entries = dict_buffer(state).entries;
    auto found = entries.find(absl::string_view(key.data(), key.size()));
    return found == entries.end() ? nullptr : &found->second;
}

Result<TimeState> time_parts(const Value& state) {
    if (!state.is(Kind::ReadOnlyDict))
        return TevoCoreError::runtime("Time has invalid internal value");
    const Value* epoch = state_entry(state, "epoch");
    if (!epoch || !epoch->is_number())
        return TevoCoreError::runtime("Time has invalid epoch");
    // The zone name is not parsed here. An unknown name comes to light only when a caller hands it
    // to Zone::parse.
    const Value* zone = state_entry(state, "timezone");
    std::string_view zone_name = zone && zone->is_string() ? zone->text() : "UTC";
    return TimeState{epoch->as_number(), zone_name};
}

// An object with a null base fails with this function's own message, while another unsuitable base
// gets the messages of time_parts. The local strong value holds the object during the read, and
// only the number leaves, so no view into the state outlives it.
Result<double> time_epoch(const Value& value) {
    Value strong = value.resolve_weak_value();
    if (!strong.is(Kind::Object) || strong.as<ObjectValue>()->base.is_null())
        return TevoCoreError::runtime("Expected Time object");
    auto* object = strong.as<ObjectValue>();
    object->complete_fields();
    return TRY(time_parts(object->base)).epoch;
}

Value time_object_in(const Zone& zone, double epoch) {
    return native_object(time_shape(), {Value::number(epoch), Value::string(zone.name())});
}

// The stored name is the parsed zone's, not the caller's text: "UTC" parses to a fixed zone of
// offset 0 and is kept as "+00:00".
Result<Value> time_object_with_zone(std::string_view zone_name, double epoch) {
    return time_object_in(TRY(Zone::parse(zone_name)), epoch);
}

// The zone is written in the form Zone::parse gives for UTC, so nothing needs parsing and the
// result is a plain Value that cannot carry an error.
Value time_object(double epoch) {
    return native_object(time_shape(), {Value::number(epoch), Value::string("+00:00")});
}

Result<std::string> zone_arg(NativeRuntime& runtime, const Value& value) {
    Value strong = value.resolve_weak_value();
    if (strong.is(Kind::Object)) {
        const ObjectValue& object = *strong.as<ObjectValue>();
        if (object.klass->name == "TimeZone" && object.base.is_string())
            return std::string(object.base.text());
    }
    std::string text = TRY(runtime.render_value(strong));
    // The copy is needed because a fixed zone's name is a view into the Zone itself, and this Zone
    // is a temporary.
    return std::string(TRY(Zone::parse(text)).name());
}

// Named arguments are applied after the positional one, so a positional 5 with a named epoch of 7
// gives 7, and the last of two equal names wins. A positional value is still converted first, so
// its error is reported even when a named epoch follows. Other names are passed over.
Result<Value> construct_time(NativeRuntime& runtime, Positional positional, Named named) {
    double epoch = positional.empty() ? clock_epoch() : TRY(runtime.value_to_number(positional[0]));
    std::string zone_name = "UTC";
    for (const NamedArgument& argument : named) {
        if (argument.name == "epoch")
            epoch = TRY(runtime.value_to_number(argument.value));
        else if (argument.name == "timezone")
            zone_name = TRY(zone_arg(runtime, argument.value));
    }
    return time_object_with_zone(zone_name, epoch);
}

Result<Value> construct_time_call(NativeCall& call) {
    return construct_time(call.runtime, std::move(call.positional()), std::move(call.named()));
}

} // namespace tevo::stdlib::time
