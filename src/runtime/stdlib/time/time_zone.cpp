// The TimeZone class: a zone name as an object.

#include "runtime/stdlib/time/time_objects.h"

#include <fmt/format.h>

namespace tevo::stdlib::time {

namespace {

const NativeClassShape& zone_shape() {
    static const NativeClassShape shape("TimeZone", {{"name", "String"}});
    return shape;
}

// Copies the name out before the temporary Zone, which holds the text of a fixed zone's name, is
// gone.
Result<std::string> canonical_zone_name(std::string_view text) {
    return std::string(TRY(Zone::parse(text)).name());
}

} // namespace

// The base value is the name String itself, not a Dict as for Time; zone_arg and time_zone_method
// both test for that. The name is stored as given, so callers that need the canonical form parse
// it first.
Value time_zone_object(std::string_view name) {
    Value text = Value::string(name);
    NativeFieldTable fields;
    fields.emplace_back(zone_shape().fields()[0].name, text);
    return make_native_object(zone_shape(), std::move(fields), std::move(text));
}

Result<Value> construct_time_zone(NativeCall& call) {
    std::string name = "UTC";
    if (!call.positional().empty())
        name = TRY(call.runtime.render_value(call.positional()[0]));
    // A named "name" replaces the positional one. With neither, "UTC" goes through the parser and
    // is stored as "+00:00".
    for (const NamedArgument& argument : call.named())
        if (argument.name == "name")
            name = TRY(call.runtime.render_value(argument.value));
    return time_zone_object(TRY(canonical_zone_name(name)));
}

Result<Value> time_zone_class_method(NativeCall& call) {
    Positional& arguments = call.positional();
    // The name stays "UTC" here, unlike the constructor's default, because it does not pass
    // through canonical_zone_name.
    if (call.datum == kUtcZone)
        return time_zone_object("UTC");
    if (call.datum == kLocalZone)
        return time_zone_object(system_zone_name());
    TRY(expect_count(call, 1));
    if (call.datum == kNamedZone) {
        std::string text = TRY(call.runtime.render_value(arguments[0]));
        return time_zone_object(TRY(canonical_zone_name(text)));
    }
    // "offset": the name is written, not checked.
    double seconds = TRY(call.runtime.value_to_number(arguments[0]));
    // The seconds are cut to an integer and then to whole minutes: 19859.9 becomes 19859 and is
    // written "+05:30".
    return time_zone_object(format_offset(truncate_to_int32(seconds)));
}

Result<Value> time_zone_method(NativeCall& call) {
    TRY(expect_count(call, 0));
    if (!call.state->is_string())
        return TevoCoreError::runtime("TimeZone has invalid internal value");
    if (call.name == "name" || call.name == "to_String")
        return *call.state;
    return TevoCoreError::runtime(fmt::format("unsupported TimeZone method '{}'", call.name));
}

} // namespace tevo::stdlib::time
