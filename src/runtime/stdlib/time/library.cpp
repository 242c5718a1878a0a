// What std/time shows scripts and the dispatchers: its five classes, their
// constructors, static methods and object methods.

#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"

namespace tevo::stdlib::time {

namespace {

constexpr std::string_view kClasses[] = {"Time", "TimeZone", "Duration", "TimeFormat", "TimeParser"};

template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
    for (std::string_view entry : names)
        if (entry == name)
            return true;
    return false;
}

constexpr std::string_view kTimeZoneClassMethods[] = {"utc", "local", "named", "offset"};
constexpr std::string_view kDurationUnits[] = {"years", "months",  "weeks",  "days",
                                               "hours", "minutes", "seconds"};
constexpr std::string_view kTimeFormatClassMethods[] = {"strftime", "iso8601", "rfc3339", "rfc5322"};
constexpr std::string_view kTimeZoneMethods[] = {"name", "to_String"};
constexpr std::string_view kTimeFormatMethods[] = {"format", "parse"};

ExportTable exports(std::string_view) {
    ExportTable table;
    for (std::string_view name : kClasses)
        table.insert_or_assign(std::string(name), Value::builtin_class(name));
    return table;
}

NativeEntry find_constructor(std::string_view class_name) {
    if (class_name == "Time")
        return construct_time_call;
    if (class_name == "TimeZone")
        return construct_time_zone;
    if (class_name == "Duration")
        return construct_duration;
    if (class_name == "TimeFormat")
        return construct_time_format;
    if (class_name == "TimeParser")
        return construct_time_parser;
    return nullptr;
}

bool has_class_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Time")
        return method == "parse";
    if (class_name == "TimeZone")
        return listed(kTimeZoneClassMethods, method);
    if (class_name == "Duration")
        return listed(kDurationUnits, method);
    if (class_name == "TimeFormat")
        return listed(kTimeFormatClassMethods, method);
    return false;
}

// The static methods that read named arguments.
NativeEntry find_class_method_named(std::string_view class_name, std::string_view method) {
    if (class_name == "TimeFormat" && method == "strftime")
        return time_format_class_method;
    if (class_name == "Time" && method == "parse")
        return parse_time_static;
    return nullptr;
}

NativeEntry find_class_method(std::string_view class_name, std::string_view method) {
    if (!has_class_method(class_name, method))
        return nullptr;
    if (class_name == "Time")
        return parse_time_static;
    if (class_name == "TimeZone")
        return time_zone_class_method;
    if (class_name == "Duration")
        return duration_single;
    return time_format_class_method;
}

// Each class answers every method name, with an error for the names it
// does not have.
NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Time")
        return find_time_method(method);
    if (class_name == "TimeZone")
        return time_zone_method;
    if (class_name == "Duration")
        return duration_method;
    if (class_name == "TimeFormat")
        return time_format_method;
    if (class_name == "TimeParser")
        return time_parser_method;
    return nullptr;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Time")
        return is_time_method(method);
    if (class_name == "TimeZone")
        return listed(kTimeZoneMethods, method);
    if (class_name == "Duration")
        return listed(kDurationUnits, method);
    if (class_name == "TimeFormat")
        return listed(kTimeFormatMethods, method);
    if (class_name == "TimeParser")
        return method == "parse";
    return false;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_constructor = find_constructor,
    .find_class_method_named = find_class_method_named,
    .find_class_method = find_class_method,
    .find_object_method = find_object_method,
    .has_class_method = has_class_method,
    .has_object_method = has_object_method,
};

} // namespace tevo::stdlib::time
