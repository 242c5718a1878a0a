// What std/time shows scripts and the dispatchers: its five classes, their
// constructors, static methods and object methods.

#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"

#include <algorithm>
#include <span>

namespace tevo::stdlib::time {

namespace {

constexpr std::string_view kTimeClassMethods[] = {"parse"};
constexpr std::string_view kTimeZoneClassMethods[] = {"utc", "local", "named", "offset"};
constexpr std::string_view kDurationUnits[] = {"years", "months",  "weeks",  "days",
                                               "hours", "minutes", "seconds"};
constexpr std::string_view kTimeFormatClassMethods[] = {"strftime", "iso8601", "rfc3339", "rfc5322"};
constexpr std::string_view kTimeZoneMethods[] = {"name", "to_String"};
constexpr std::string_view kTimeFormatMethods[] = {"format", "parse"};
constexpr std::string_view kTimeParserMethods[] = {"parse"};

using Names = std::span<const std::string_view>;

bool listed(Names names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What each class has: its constructor; the entry of its class methods,
// which serves the names it lists; the entry of its object methods, which
// answers every method name, with an error for the names the class does
// not list (Time picks an entry per name instead).
struct ClassEntries {
    std::string_view name;
    NativeEntry constructor;
    NativeEntry class_method;
    Names class_methods;
    NativeEntry object_method;
    Names object_methods;
};
const ClassEntries kClassEntries[] = {
    {"Time", construct_time_call, parse_time_static, kTimeClassMethods, nullptr, {}},
    {"TimeZone", construct_time_zone, time_zone_class_method, kTimeZoneClassMethods, time_zone_method,
     kTimeZoneMethods},
    {"Duration", construct_duration, duration_single, kDurationUnits, duration_method, kDurationUnits},
    {"TimeFormat", construct_time_format, time_format_class_method, kTimeFormatClassMethods,
     time_format_method, kTimeFormatMethods},
    {"TimeParser", construct_time_parser, nullptr, {}, time_parser_method, kTimeParserMethods},
};

const ClassEntries* class_entries(std::string_view class_name) {
    for (const ClassEntries& entries : kClassEntries)
        if (entries.name == class_name)
            return &entries;
    return nullptr;
}

ExportTable exports(std::string_view) {
    ExportTable table;
    for (const ClassEntries& entries : kClassEntries)
        table.insert_or_assign(std::string(entries.name), Value::builtin_class(entries.name));
    return table;
}

NativeEntry find_constructor(std::string_view class_name) {
    const ClassEntries* entries = class_entries(class_name);
    return entries ? entries->constructor : nullptr;
}

bool has_class_method(std::string_view class_name, std::string_view method) {
    const ClassEntries* entries = class_entries(class_name);
    return entries && listed(entries->class_methods, method);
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
    const ClassEntries* entries = class_entries(class_name);
    return entries && listed(entries->class_methods, method) ? entries->class_method : nullptr;
}

NativeEntry find_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Time")
        return find_time_method(method);
    const ClassEntries* entries = class_entries(class_name);
    return entries ? entries->object_method : nullptr;
}

bool has_object_method(std::string_view class_name, std::string_view method) {
    if (class_name == "Time")
        return is_time_method(method);
    const ClassEntries* entries = class_entries(class_name);
    return entries && listed(entries->object_methods, method);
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
