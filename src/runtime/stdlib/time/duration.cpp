// Durations, and moving a Time by elapsed and by calendar amounts.

#include "runtime/object/object.h"
#include "runtime/stdlib/time/time_objects.h"
#include "runtime/value/records.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::time {

namespace {

// The order matters: the fields of the shape, the units arrays and the values given to
// duration_object are matched by position, so index 0 must stay "seconds".
constexpr std::string_view kUnits[] = {"seconds", "minutes", "hours", "days",
                                       "weeks",   "months",  "years"};
constexpr size_t kUnitCount = std::size(kUnits);

const NativeClassShape& duration_shape() {
    static const NativeFieldDecl fields[] = {{kUnits[0]}, {kUnits[1]}, {kUnits[2]}, {kUnits[3]},
                                             {kUnits[4]}, {kUnits[5]}, {kUnits[6]}};
    static const NativeClassShape shape("Duration", fields);
    return shape;
}

std::optional<size_t> unit_index(std::string_view name) {
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnits[i] == name)
            return i;
    return std::nullopt;
}

Value duration_object(const double (&units)[kUnitCount]) {
    return native_object(duration_shape(),
                         {Value::number(units[0]), Value::number(units[1]), Value::number(units[2]),
                          Value::number(units[3]), Value::number(units[4]), Value::number(units[5]),
                          Value::number(units[6])});
}

// The Number under a key, 0 when it is missing or no Number.
double number_field(const Value& state, std::string_view key) {
    const Value* value = state_entry(state, key);
    return value && value->is_number() ? value->as_number() : 0;
}

// The reading of an instant with its fraction of a second.
Result<WallParts> reading_with_fraction(const Zone& zone, double epoch) {
    WallParts parts = TRY(zone.wall_parts(epoch));
    // Rounding down keeps the fraction in [0, 1) before 1970 as well: -0.25 gives 0.75, not -0.25.
    parts.fraction = epoch - std::floor(epoch);
    return parts;
}

} // namespace

// A positional argument is a number of seconds, and a named "seconds" replaces it because the
// named ones are read later. Unknown names are ignored. Units are stored as given, without
// carrying: 90 seconds stay 90 seconds.
Result<Value> construct_duration(NativeCall& call) {
    double units[kUnitCount] = {};
    if (!call.positional().empty())
        units[0] = TRY(call.runtime.value_to_number(call.positional()[0]));
    for (const NamedArgument& argument : call.named())
        if (std::optional<size_t> unit = unit_index(argument.name))
            units[*unit] = TRY(call.runtime.value_to_number(argument.value));
    return duration_object(units);
}

Result<Value> duration_single(NativeCall& call) {
    TRY(expect_count(call, 1));
    double units[kUnitCount] = {};
    // The method's own name selects the unit and is used without a check, so this entry may be
    // registered only under names listed in kUnits.
    units[*unit_index(call.name)] = TRY(call.runtime.value_to_number(call.positional()[0]));
    return duration_object(units);
}

Result<Value> duration_method(NativeCall& call) {
    TRY(expect_count(call, 0));
    if (!call.state->is(Kind::ReadOnlyDict))
        return TevoCoreError::runtime("Duration has invalid internal value");
    // Returns the stored amount of that one unit and converts nothing: a Duration made of 2
    // minutes answers 0 for seconds. Names that are no unit end in the error below.
    const Value* value = state_entry(*call.state, call.name);
    if (!value)
        return TevoCoreError::runtime(fmt::format("unsupported Duration method '{}'", call.name));
    return *value;
}

// The sign multiplies every part, so -1 subtracts the Duration. The result keeps the zone that was
// passed in.
Result<Value> add_duration(NativeCall& call, const Zone& zone, double epoch, int sign) {
    TRY(expect_count(call, 1));
    Value argument = call.positional()[0].resolve_weak_value();
    if (!argument.is(Kind::Object) || argument.as<ObjectValue>()->base.is_null())
        return TevoCoreError::runtime("Expected Duration object");
    const Value& state = argument.as<ObjectValue>()->base;
    if (!state.is(Kind::ReadOnlyDict))
        return TevoCoreError::runtime("Duration has invalid internal value");
    auto unit = [&](std::string_view key) { return number_field(state, key); };
    double seconds = unit("seconds") + 60 * unit("minutes") + 3600 * unit("hours");
    // Larger calendar units fold into smaller ones: 1 year and 2 months make 14 months, 1 week and
    // 3 days make 10 days. Months and days stay apart because a month has no fixed length.
    double months = 12 * unit("years") + unit("months");
    double days = 7 * unit("weeks") + unit("days");

    // Elapsed time moves the instant; calendar time then moves its
    // reading, months before days.
    double moved = epoch + sign * seconds;
    WallParts parts = TRY(reading_with_fraction(zone, moved));
    // The order shows at month ends: in a common year, 30 January plus 1 month and 1 day goes to
    // 28 February and then 1 March, while days first would end on 28 February.
    if (int32_t month_count = truncate_to_int32(sign * months); month_count != 0)
        parts = TRY(add_months(parts, month_count));
    if (double day_count = sign * days; day_count != 0 || std::isnan(day_count))
        parts = TRY(add_days(parts, truncate_to_int64(day_count)));
    return time_object_in(zone, TRY(same_wall_epoch(parts, zone)));
}

// The scale is the number of seconds in one unit: a scale of 3600 and a count of 2 move the
// instant by 7200 seconds. No wall-clock reading is involved, unlike in calendar_add.
Result<Value> add_elapsed(NativeCall& call, const Zone& zone, double epoch, double scale) {
    TRY(expect_count(call, 1));
    double count = TRY(call.runtime.value_to_number(call.positional()[0]));
    return time_object_in(zone, epoch + scale * count);
}

Result<Value> calendar_add(NativeCall& call, const Zone& zone, double epoch,
                           CalendarFactors factors) {
    TRY(expect_count(call, 1));
    int64_t count = truncate_to_int32(TRY(call.runtime.value_to_number(call.positional()[0])));
    WallParts parts = TRY(reading_with_fraction(zone, epoch));
    // The factors say what one step is worth: with years = 1, a count of 3 moves by 36 months. The
    // product is formed in 64 bits, and a zero move skips its step.
    if (int64_t months = (12 * int64_t{factors.years} + factors.months) * count; months != 0)
        parts = TRY(add_months(parts, months));
    if (int64_t days = int64_t{factors.days} * count; days != 0)
        parts = TRY(add_days(parts, days));
    // The moved reading becomes an instant again in the same zone, so the step is measured on the
    // wall clock and not in elapsed seconds.
    return time_object_in(zone, TRY(same_wall_epoch(parts, zone)));
}

} // namespace tevo::stdlib::time
