#pragma once

// The objects of std/time and what their methods share: reading a Time's
// state, zone arguments, and building Time, TimeZone, Duration, TimeFormat
// and TimeParser objects.

#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/stdlib/time/zone.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::time {

// A std/time object: `values` in the order of the shape's fields, copied
// into the fields and kept as the base value, a read-only Dict.
Value native_object(const NativeClassShape& shape, std::initializer_list<Value> values);

// The value under a key of a state table, if any.
const Value* state_entry(const Value& state, std::string_view key);

// Counts taken from Numbers: truncated toward zero, saturating at the ends
// of the range, NaN as 0.
int32_t truncate_to_int32(double value);
int64_t truncate_to_int64(double value);

// ---- Time ----

// The checked state of a Time: its epoch and the zone name it stores
// (a view into `state`). A missing or non-String zone reads as "UTC".
struct TimeState {
    double epoch;
    std::string_view zone_name;
};
Result<TimeState> time_parts(const Value& state);
// The epoch of an argument that must be a Time: "Expected Time object".
Result<double> time_epoch(const Value& value);

// A Time in a zone whose canonical name is already known.
Value time_object_in(const Zone& zone, double epoch);
// A Time in the zone a name stands for.
Result<Value> time_object_with_zone(std::string_view zone_name, double epoch);

// The canonical zone name a zone argument stands for: a TimeZone object's
// name as it is, anything else rendered and parsed.
Result<std::string> zone_arg(NativeRuntime& runtime, const Value& value);

// ---- TimeZone ----

Value time_zone_object(std::string_view name);
Result<Value> construct_time_zone(NativeCall& call);
// TimeZone.utc, local, named and offset: which one is the row's datum.
enum ZoneMaker : uint32_t { kUtcZone, kLocalZone, kNamedZone, kOffsetZone };
Result<Value> time_zone_class_method(NativeCall& call);
Result<Value> time_zone_method(NativeCall& call);

// ---- Duration and arithmetic ----

Result<Value> construct_duration(NativeCall& call);
Result<Value> duration_single(NativeCall& call);
Result<Value> duration_method(NativeCall& call);

// The Time methods that move a time; `call` is the Time method's call.
Result<Value> add_duration(NativeCall& call, const Zone& zone, double epoch, int sign);
Result<Value> add_elapsed(NativeCall& call, const Zone& zone, double epoch, double scale);
struct CalendarFactors {
    int32_t years;
    int32_t months;
    int32_t days;
};
Result<Value> calendar_add(NativeCall& call, const Zone& zone, double epoch,
                           CalendarFactors factors);

// ---- TimeFormat and the renderers ----

Result<Value> construct_time_format(NativeCall& call);
Result<Value> time_format_class_method(NativeCall& call);
Result<Value> time_format_method(NativeCall& call);

std::string format_strftime(const Zone& zone, const Zone::Reading& reading,
                            std::string_view pattern);
std::string format_rfc3339(const Zone::Reading& reading);
std::string format_rfc5322(const Zone::Reading& reading, bool include_weekday);
Result<bool> rfc5322_include_weekday(const Named& named);
// The Time method `format`: by a TimeFormat's kind, in its zone when it
// has one, else in `own_zone_name`.
Result<Value> format_with(const Value& time_format, std::string_view own_zone_name, double epoch);

// ---- Parsing ----

struct ParsedTime {
    double epoch;
    std::string zone_name;
};
// The ISO 8601 and RFC 5322-like forms; "Time.parse() requires a
// timezone" for an ISO text without zone when one is required and there
// is no default.
Result<ParsedTime> parse_time_text(std::string_view text,
                                   std::optional<std::string_view> default_zone,
                                   bool zone_required);
Result<uint32_t> month_number(std::string_view text);
Result<Value> parse_time_static(NativeCall& call);
Result<Value> construct_time_parser(NativeCall& call);
Result<Value> time_parser_method(NativeCall& call);

// ---- Time methods ----

Result<Value> construct_time_call(NativeCall& call);
// The rows of Time's methods, and what serves every other name: it fails
// after the state checks, as a method would.
extern const MethodRow kTimeMethods[57];
Result<Value> unsupported_time_method(NativeCall& call);

} // namespace tevo::stdlib::time
