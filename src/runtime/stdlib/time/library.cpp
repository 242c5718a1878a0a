// The rows of std/time: its five classes, their constructors, static
// methods and object methods. Each class but Time serves its static
// methods with one entry and its object methods with another, which tells
// the names apart; that object entry also answers every name the class
// does not list, with the class's own error.

#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"

namespace tevo::stdlib::time {

namespace {

// Time.parse and TimeFormat.strftime read a named `timezone`; the other
// static methods are refused named arguments.
constexpr MethodRow kTimeStatics[] = {{"parse", parse_time_static, kPassed}};

constexpr MethodRow kTimeZoneStatics[] = {
    {"utc", time_zone_class_method, NamedArguments::Refused, kUtcZone},
    {"local", time_zone_class_method, NamedArguments::Refused, kLocalZone},
    {"named", time_zone_class_method, NamedArguments::Refused, kNamedZone},
    {"offset", time_zone_class_method, NamedArguments::Refused, kOffsetZone},
};
constexpr MethodRow kTimeZoneMethods[] = {
    {"name", time_zone_method, kPassed},
    {"to_String", time_zone_method, kPassed},
};

constexpr MethodRow kDurationStatics[] = {
    {"years", duration_single},   {"months", duration_single}, {"weeks", duration_single},
    {"days", duration_single},    {"hours", duration_single},  {"minutes", duration_single},
    {"seconds", duration_single},
};
constexpr MethodRow kDurationMethods[] = {
    {"years", duration_method, kPassed},   {"months", duration_method, kPassed},
    {"weeks", duration_method, kPassed},   {"days", duration_method, kPassed},
    {"hours", duration_method, kPassed},   {"minutes", duration_method, kPassed},
    {"seconds", duration_method, kPassed},
};

constexpr MethodRow kTimeFormatStatics[] = {
    {"strftime", time_format_class_method, kPassed},
    {"iso8601", time_format_class_method},
    {"rfc3339", time_format_class_method},
    {"rfc5322", time_format_class_method},
};
constexpr MethodRow kTimeFormatMethods[] = {
    {"format", time_format_method, kPassed},
    {"parse", time_format_method, kPassed},
};

constexpr MethodRow kTimeParserMethods[] = {{"parse", time_parser_method, kPassed}};

constexpr ClassRows kClasses[] = {
    {.name = "Time",
     .constructor = construct_time_call,
     .static_methods = kTimeStatics,
     .methods = kTimeMethods,
     .other_methods = unsupported_time_method},
    {.name = "TimeZone",
     .constructor = construct_time_zone,
     .static_methods = kTimeZoneStatics,
     .methods = kTimeZoneMethods,
     .other_methods = time_zone_method},
    {.name = "Duration",
     .constructor = construct_duration,
     .static_methods = kDurationStatics,
     .methods = kDurationMethods,
     .other_methods = duration_method},
    {.name = "TimeFormat",
     .constructor = construct_time_format,
     .static_methods = kTimeFormatStatics,
     .methods = kTimeFormatMethods,
     .other_methods = time_format_method},
    {.name = "TimeParser",
     .constructor = construct_time_parser,
     .methods = kTimeParserMethods,
     .other_methods = time_parser_method},
};

constexpr TimeService kTimeService{.utc_time = time_object};
constexpr Services kProvided{.time = &kTimeService};

constexpr ImportPath kPaths[] = {{.path = "std/time", .classes = kClasses, .provides = &kProvided}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::time
