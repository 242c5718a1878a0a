// Times as text: the strftime subset, RFC 3339 and RFC 5322, and the
// TimeFormat class that stores a choice of them.

#include "runtime/object/object.h"
#include "runtime/stdlib/time/time_objects.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::time {

namespace {

// The field order must match the list of values in time_format_object.
const NativeClassShape& format_shape() {
    static const NativeClassShape shape("TimeFormat", {{"kind"}, {"pattern"}, {"timezone"}});
    return shape;
}

// The reading of a TimeFormat's state.
struct FormatParts {
    // Stands when the state has no text under "kind".
    std::string_view kind = "strftime";
    std::string_view pattern;
    // Empty when the format names no zone; each caller then chooses its own fallback.
    std::optional<std::string_view> timezone;
};

// The result holds views and not copies of the text, so the state must outlive it. An entry that
// is missing or not a string leaves the default in place.
Result<FormatParts> format_raw_parts(const Value& state) {
    if (!state.is(Kind::ReadOnlyDict))
        return TevoCoreError::runtime("TimeFormat has invalid internal value");
    auto text_at = [&](std::string_view key) -> const Value* {
        const Value* value = state_entry(state, key);
        return value && value->is_string() ? value : nullptr;
    };
    FormatParts parts;
    if (const Value* kind = text_at("kind"))
        parts.kind = kind->text();
    if (const Value* pattern = text_at("pattern"))
        parts.pattern = pattern->text();
    if (const Value* timezone = text_at("timezone"))
        parts.timezone = timezone->text();
    return parts;
}

// The state of the argument of the Time method `format`.
Result<Value> format_state(const Value& value) {
    Value strong = value.resolve_weak_value();
    if (!strong.is(Kind::Object) || strong.as<ObjectValue>()->base.is_null())
        return TevoCoreError::runtime("Expected TimeFormat object");
    auto* object = strong.as<ObjectValue>();
    // Runs before the base is returned, so the caller reads the state as it stands after the
    // fields are completed.
    object->complete_fields();
    return object->base;
}

Value time_format_object(std::string_view kind, std::string_view pattern,
                         const std::optional<std::string>& timezone) {
    return native_object(format_shape(), {Value::string(kind), Value::string(pattern),
                                          timezone ? Value::string(*timezone) : Value()});
}

// "iso8601" and "rfc3339" give the same text, and both they and "rfc5322" ignore the pattern. Any
// other kind, even an unknown one, is rendered as a strftime pattern.
Result<std::string> render_by_kind(const FormatParts& format, const Zone& zone, double epoch) {
    Zone::Reading reading = TRY(zone.read(epoch));
    if (format.kind == "iso8601" || format.kind == "rfc3339")
        return format_rfc3339(reading);
    if (format.kind == "rfc5322")
        return format_rfc5322(reading, true);
    return format_strftime(zone, reading, format.pattern);
}

// Writes exactly the last two digits: 7 gives "07" and 123 gives "23". Callers with larger values
// must handle them first, as append_offset does for its hours.
void append_two_digits(std::string& out, uint32_t value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void append_year(std::string& out, int32_t year) {
    // Both branches write a four-digit year alike; padding matters only outside that range. Year
    // 33 becomes "0033", and -5 becomes "-005" because the sign counts toward the width.
    if (year >= 1000 && year <= 9999)
        fmt::format_to(std::back_inserter(out), "{}", year);
    else
        fmt::format_to(std::back_inserter(out), "{:04}", year);
}

void append_offset(std::string& out, int32_t offset, bool colon) {
    // Widened before the sign is turned, since the smallest 32-bit value has no positive
    // counterpart. The sign is written separately, which keeps the divisions below on a
    // non-negative number.
    int64_t magnitude = offset < 0 ? -int64_t{offset} : offset;
    out += offset < 0 ? '-' : '+';
    int64_t hours = magnitude / 3600;
    if (hours < 100)
        append_two_digits(out, static_cast<uint32_t>(hours));
    else
        fmt::format_to(std::back_inserter(out), "{}", hours);
    if (colon)
        out += ':';
    // Seconds left over in the offset are dropped: -12600 gives "-03:30" with the colon and
    // "-0330" without.
    append_two_digits(out, static_cast<uint32_t>(magnitude % 3600 / 60));
}

void append_clock(std::string& out, const WallParts& parts) {
    append_two_digits(out, parts.hour);
    out += ':';
    append_two_digits(out, parts.minute);
    out += ':';
    append_two_digits(out, parts.second);
}

} // namespace

// Walks the pattern once, byte by byte, and replaces each known directive with a field of the
// reading. The zone is needed only for its name; the offset comes from the reading.
std::string format_strftime(const Zone& zone, const Zone::Reading& reading,
                            std::string_view pattern) {
    const WallParts& parts = reading.parts;
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A "%" at the very end has no directive after it and is copied as it stands, which also
        // keeps the read of the next byte inside the pattern.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        // Characters are copied whole either way: a byte after "%" that
        // starts a multi-byte character is followed by the rest of it.
        char directive = pattern[++i];
        switch (directive) {
        case '%': out += '%'; break;
        case 'Y': append_year(out, parts.year); break;
        case 'm': append_two_digits(out, parts.month); break;
        case 'd': append_two_digits(out, parts.day); break;
        case 'H': append_two_digits(out, parts.hour); break;
        case 'M': append_two_digits(out, parts.minute); break;
        case 'S': append_two_digits(out, parts.second); break;
        case 'z': append_offset(out, reading.offset, false); break;
        case 'Z': out += zone.name(); break;
        // An unknown directive keeps its percent sign, so "%q" comes out unchanged instead of
        // failing.
        default:
            out += '%';
            out += directive;
            break;
        }
    }
    return out;
}

std::string format_rfc3339(const Zone::Reading& reading) {
    const WallParts& parts = reading.parts;
    std::string out;
    // The length of "1970-01-01T00:00:00+00:00". Years longer than four characters make the string
    // grow; the fraction of a second is not written, and UTC appears as "+00:00" and not as "Z".
    out.reserve(25);
    append_year(out, parts.year);
    out += '-';
    append_two_digits(out, parts.month);
    out += '-';
    append_two_digits(out, parts.day);
    out += 'T';
    append_clock(out, parts);
    append_offset(out, reading.offset, true);
    return out;
}

std::string format_rfc5322(const Zone::Reading& reading, bool include_weekday) {
    const WallParts& parts = reading.parts;
    std::string out;
    // The length of "Thu, 01 Jan 1970 00:00:00 +0000", with the weekday.
    out.reserve(31);
    if (include_weekday) {
        // A reading made from an instant is always a date.
        out += local_weekday_abbr(parts).value();
        out += ", ";
    }
    append_two_digits(out, parts.day);
    out += ' ';
    out += month_abbr(parts.month);
    out += ' ';
    append_year(out, parts.year);
    out += ' ';
    append_clock(out, parts);
    out += ' ';
    append_offset(out, reading.offset, false);
    return out;
}

// The weekday is included unless the option says otherwise. Unknown names and values that are not
// Boolean fail here instead of being converted or skipped; if the option is repeated, the last one
// counts.
Result<bool> rfc5322_include_weekday(const Named& named) {
    bool include = true;
    for (const NamedArgument& argument : named) {
        if (argument.name != "include_weekday")
            return TevoCoreError::runtime(
                fmt::format("unknown to_rfc5322 option '{}'", argument.name));
        if (!argument.value.is(Kind::Boolean))
            return TevoCoreError::runtime("to_rfc5322 option 'include_weekday' expects Boolean");
        include = argument.value.as_boolean();
    }
    return include;
}

Result<Value> format_with(const Value& time_format, std::string_view own_zone_name, double epoch) {
    // Held in a local because the FormatParts read from it are views into its text and are used
    // until the end of the function.
    Value state = TRY(format_state(time_format));
    FormatParts format = TRY(format_raw_parts(state));
    // The format's own zone wins; without one the text is written in the zone whose name the
    // caller passed.
    Zone zone = TRY(Zone::parse(format.timezone.value_or(own_zone_name)));
    return Value::string(TRY(render_by_kind(format, zone, epoch)));
}

// The positional argument is the pattern, and a named "pattern" replaces it because the named ones
// are read afterwards. The kind is stored unchecked, so an unknown one shows only in
// render_by_kind, as strftime. Other names are ignored.
Result<Value> construct_time_format(NativeCall& call) {
    std::string kind = "strftime";
    std::string pattern;
    std::optional<std::string> timezone;
    if (!call.positional().empty())
        pattern = TRY(call.runtime.render_value(call.positional()[0]));
    for (const NamedArgument& argument : call.named()) {
        if (argument.name == "kind")
            kind = TRY(call.runtime.render_value(argument.value));
        else if (argument.name == "pattern")
            pattern = TRY(call.runtime.render_value(argument.value));
        else if (argument.name == "timezone")
            timezone = TRY(zone_arg(call.runtime, argument.value));
    }
    return time_format_object(kind, pattern, timezone);
}

Result<Value> time_format_class_method(NativeCall& call) {
    // The fixed formats are registered under the names of their kinds, so the method name itself
    // is stored as the kind, with no pattern and no zone.
    if (call.name != "strftime")
        return time_format_object(call.name, "", std::nullopt);
    TRY(expect_count(call, 1));
    std::optional<std::string> timezone;
    for (const NamedArgument& argument : call.named())
        if (argument.name == "timezone")
            timezone = TRY(zone_arg(call.runtime, argument.value));
    std::string pattern = TRY(call.runtime.render_value(call.positional()[0]));
    return time_format_object("strftime", pattern, timezone);
}

Result<Value> time_format_method(NativeCall& call) {
    bool formats = call.name == "format";
    // This entry also receives names the class does not list, so the name is tested before the
    // argument count; otherwise such a call could fail with a count error instead.
    if (!formats && call.name != "parse")
        return TevoCoreError::runtime(fmt::format("unsupported TimeFormat method '{}'", call.name));
    TRY(expect_count(call, 1));
    FormatParts format = TRY(format_raw_parts(*call.state));
    const Value& argument = call.positional()[0];
    if (formats) {
        double epoch = TRY(time_epoch(argument));
        // Falls back to UTC, whereas format_with falls back to the zone name handed to it.
        Zone zone = TRY(Zone::parse(format.timezone.value_or("UTC")));
        return Value::string(TRY(render_by_kind(format, zone, epoch)));
    }
    // Only the zone takes part in parsing.
    std::string text = TRY(call.runtime.render_value(argument));
    ParsedTime parsed = TRY(parse_time_text(text, format.timezone, true));
    // The result carries the format's zone when it has one, otherwise the zone that parsing found
    // for the text.
    return time_object_with_zone(format.timezone.value_or(parsed.zone_name), parsed.epoch);
}

} // namespace tevo::stdlib::time
