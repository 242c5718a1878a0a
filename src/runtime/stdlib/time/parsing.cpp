// Times read from text: an ISO 8601 subset, an RFC 5322-like form, and
// the ordinal dates of TimeParser.

#include "common/ascii.h"
#include "runtime/stdlib/sdk/regexes.h"
#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace tevo::stdlib::time {

namespace {

// "\d" and "\s" match ASCII only in this engine.
constexpr std::string_view kIsoPattern =
    R"(^(\d{4})-(\d\d)-(\d\d)(?:[Tt ](\d\d):(\d\d)(?::(\d\d)(?:\.\d+)?)?)?(?:\s*(Z|[+-]\d\d:?\d\d))?$)";
// Groups: 1 weekday, 2 day, 3 month, 4 year, 5 to 7 the clock, 8 zone. Weekday and seconds may be
// absent, the zone may not. read_rfc relies on these numbers.
constexpr std::string_view kRfcPattern =
    R"((?i)^(?:([A-Za-z.]+),\s*)?(\d{1,2})\s+([A-Za-z.]+)\s+(\d{2}|\d{4})\s+(\d{1,2}):(\d\d)(?::(\d\d))?\s+([+-]\d\d:?\d\d|[A-Za-z]{1,5})$)";
// Not anchored, so it finds a date inside longer text. The word before the day is optional and not
// captured, so it is not checked as a weekday. Groups: 1 day, 2 month, 3 year.
constexpr std::string_view kOrdinalPattern =
    R"((?i)(?:[A-Za-z]+\.?\s+)?(\d{1,2})(?:st|nd|rd|th)\s+([A-Za-z]{3}),\s+(\d{4}))";

// Compared with the output of strip_trailing_period, so entries must be lower case and without a
// final period.
constexpr std::string_view kWeekdayWords[] = {
    "sun",  "mon",   "tue",    "wed",    "thu",     "fri",       "sat",      "tues",   "weds",
    "thur", "thurs", "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
};

struct MonthWord {
    std::string_view word;
    uint32_t month;
};
// Words match whole, not by prefix: "sep", "sept" and "september" each need a row, and "janu" is
// no month. Entries are lower case for the same reason as the weekdays.
constexpr MonthWord kMonthWords[] = {
    {"jan", 1},      {"feb", 2},       {"mar", 3},       {"apr", 4},       {"may", 5},
    {"jun", 6},      {"jul", 7},       {"aug", 8},       {"sep", 9},       {"oct", 10},
    {"nov", 11},     {"dec", 12},      {"june", 6},      {"july", 7},      {"sept", 9},
    {"march", 3},    {"april", 4},     {"august", 8},    {"january", 1},   {"october", 10},
    {"february", 2}, {"november", 11}, {"december", 12}, {"september", 9},
};

// J is left out, so positions 0 to 11 are A to M and 12 to 23 are N to Y. rfc_zone_offset computes
// with these positions, so the order must stay.
constexpr std::string_view kMilitaryLetters = "ABCDEFGHIKLMNOPQRSTUVWXYZ";

struct ZoneWord {
    std::string_view word;
    int32_t hours;
};
// Fixed offsets, taken without a look at the date: "EST" on a day in July still means five hours
// behind UTC. Words are upper case because the zone is upper-cased before the comparison.
constexpr ZoneWord kNorthAmericanZones[] = {
    {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
    {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7},
};

// The patterns are fixed and valid; each is compiled once and shared by
// every runtime and thread.
std::shared_ptr<const CompiledRegex> compile_fixed(std::string_view pattern) {
    return CompiledRegex::compile(pattern, {}).release_value();
}

const CompiledRegex& iso_regex() {
    // Initialised on first use, which the language makes safe across threads. The static pointer
    // keeps the regex alive, so the returned reference stays valid for callers.
    static const std::shared_ptr<const CompiledRegex> regex = compile_fixed(kIsoPattern);
    return *regex;
}

const CompiledRegex& rfc_regex() {
    static const std::shared_ptr<const CompiledRegex> regex = compile_fixed(kRfcPattern);
    return *regex;
}

const CompiledRegex& ordinal_regex() {
    static const std::shared_ptr<const CompiledRegex> regex = compile_fixed(kOrdinalPattern);
    return *regex;
}

// The value of a group of ASCII digits.
uint32_t digits_value(std::string_view digits) {
    uint32_t value = 0;
    // For empty text from_chars fails and leaves the value at 0, which is how absent clock fields
    // become zero. The patterns pass at most four digits, so the value can't overflow.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// Every trailing "." removed, ASCII letters lower-cased.
std::string strip_trailing_period(std::string_view text) {
    while (text.ends_with('.'))
        text.remove_suffix(1);
    std::string word(text);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return word;
}

// The offset of an RFC zone group: numeric offsets and UTC words, single
// military letters, the North American words.
std::optional<int32_t> rfc_zone_offset(std::string_view zone) {
    // Goes first, so that a "Z" read here doesn't reach the letter formula below, which would make
    // 11 - 24 = -13 hours of it.
    if (std::optional<int32_t> offset = parse_offset(zone))
        return offset;
    std::string upper = ascii::uppered(zone);
    if (upper.size() == 1) {
        size_t position = kMilitaryLetters.find(upper[0]);
        if (position == std::string_view::npos)
            return std::nullopt;
        int32_t p = static_cast<int32_t>(position);
        // A is at 0 and gives +1 hour, M at 11 gives +12, N at 12 gives 11 - 12 = -1 and Y at 23
        // gives -12.
        return (p < 12 ? p + 1 : 11 - p) * 3600;
    }
    for (const ZoneWord& word : kNorthAmericanZones)
        if (word.word == upper)
            return word.hours * 3600;
    return std::nullopt;
}

// Two digits can spell up to 99, so the patterns alone don't bound the clock. 24:00 and a leap
// second written as 60 are errors too.
Result<void> check_clock(const WallParts& parts) {
    if (parts.hour > 23 || parts.minute > 59 || parts.second > 59)
        return TevoCoreError::runtime("invalid time");
    return {};
}

// An impossible day such as 30 February is refused here instead of rolling over into March.
Result<void> check_day(const WallParts& parts) {
    if (parts.day == 0 || parts.day > days_in_month(parts.year, parts.month))
        return TevoCoreError::runtime("invalid date");
    return {};
}

// Turns a wall reading into an instant and keeps the zone's name beside it, so that a caller can
// show the time in the zone it was written in. The name is moved only after the zone has been
// parsed from it.
Result<ParsedTime> reading_in_zone(const WallParts& parts, std::string zone_name) {
    Zone zone = TRY(Zone::parse(zone_name));
    double epoch = TRY(same_wall_epoch(parts, zone));
    return ParsedTime{epoch, std::move(zone_name)};
}

// Works on the groups of kIsoPattern: 1 to 3 the date, 4 to 6 the clock, 7 the zone. A fraction of
// a second is matched without being captured, so it doesn't reach the result.
Result<ParsedTime> read_iso(std::string_view text, const RegexCaptures& groups,
                            std::optional<std::string_view> default_zone, bool zone_required) {
    auto group = [&](size_t index) { return groups[index].text(text); };
    bool has_zone = groups[7].matched;
    if (zone_required && !has_zone && !default_zone)
        return TevoCoreError::runtime("Time.parse() requires a timezone");
    std::string zone_name;
    if (has_zone) {
        std::optional<int32_t> offset = parse_offset(group(7));
        if (!offset)
            return TevoCoreError::runtime("invalid time zone");
        // The text's own offset wins over the default. Writing it out again gives one name per
        // offset, so "+0530" and "+05:30" end up the same.
        zone_name = format_offset(*offset);
    } else {
        // The "UTC" fallback is reached only when no zone is required; otherwise the check above
        // has already returned.
        zone_name = default_zone.value_or("UTC");
    }
    WallParts parts;
    parts.year = static_cast<int32_t>(digits_value(group(1)));
    parts.month = digits_value(group(2));
    parts.day = digits_value(group(3));
    // Clock groups that didn't take part count as 0: a bare date is midnight, and "10:30" has
    // second 0.
    parts.hour = digits_value(group(4));
    parts.minute = digits_value(group(5));
    parts.second = digits_value(group(6));
    TRY(check_clock(parts));
    TRY(check_day(parts));
    return reading_in_zone(parts, std::move(zone_name));
}

Result<ParsedTime> read_rfc(std::string_view text, const RegexCaptures& groups) {
    auto group = [&](size_t index) { return groups[index].text(text); };
    // The weekday only has to be a known word; it is not compared with the date that follows.
    if (groups[1].matched) {
        std::string weekday = strip_trailing_period(group(1));
        if (std::find(std::begin(kWeekdayWords), std::end(kWeekdayWords), weekday) ==
            std::end(kWeekdayWords))
            return TevoCoreError::runtime("invalid weekday");
    }
    std::optional<int32_t> offset = rfc_zone_offset(group(8));
    if (!offset)
        return TevoCoreError::runtime("invalid time zone");
    WallParts parts;
    parts.month = TRY(month_number(group(3)));
    std::string_view year = group(4);
    parts.year = static_cast<int32_t>(digits_value(year));
    // The number of digits written decides, not the value: "49" becomes 2049 and "50" becomes
    // 1950, while "0049" stays the year 49.
    if (year.size() == 2)
        parts.year += parts.year < 50 ? 2000 : 1900;
    parts.day = digits_value(group(2));
    parts.hour = digits_value(group(5));
    parts.minute = digits_value(group(6));
    parts.second = digits_value(group(7));
    // Catches "0000"; a two-digit "00" has already become 2000.
    if (parts.year < 1)
        return TevoCoreError::runtime("invalid year");
    TRY(check_clock(parts));
    TRY(check_day(parts));
    return reading_in_zone(parts, format_offset(*offset));
}

// An ordinal date anywhere in the text ('Friday 5th Jan, 2024'), at
// midnight UTC; nothing when there is none.
Result<std::optional<double>> ordinal_epoch(std::string_view text) {
    RegexCaptures groups;
    if (!ordinal_regex().find(text, 0, groups))
        return std::optional<double>();
    WallParts parts;
    // Three letters that name no month are an error here, not an empty result: "5th Foo, 2024" has
    // the form of an ordinal date.
    parts.month = TRY(month_number(groups[2].text(text)));
    parts.day = digits_value(groups[1].text(text));
    parts.year = static_cast<int32_t>(digits_value(groups[3].text(text)));
    return std::optional<double>(TRY(same_wall_epoch(parts, TRY(Zone::parse("UTC")))));
}

// The shape has one field, and construct_time_parser passes its values in the same order.
const NativeClassShape& parser_shape() {
    static const NativeClassShape shape("TimeParser", {{"format"}});
    return shape;
}

} // namespace

Result<uint32_t> month_number(std::string_view text) {
    std::string word = strip_trailing_period(text);
    for (const MonthWord& month : kMonthWords)
        if (month.word == word)
            return month.month;
    return TevoCoreError::runtime("Error parsing time");
}

// Once a pattern matches, its reader's answer is final: "2024-02-30" fails as an invalid date
// without trying the RFC form. The default zone and zone_required concern the ISO form alone,
// since the RFC pattern demands a zone.
Result<ParsedTime> parse_time_text(std::string_view text,
                                   std::optional<std::string_view> default_zone,
                                   bool zone_required) {
    RegexCaptures groups;
    if (iso_regex().find(text, 0, groups))
        return read_iso(text, groups, default_zone, zone_required);
    if (rfc_regex().find(text, 0, groups))
        return read_rfc(text, groups);
    return TevoCoreError::runtime("Error parsing time");
}

Result<Value> parse_time_static(NativeCall& call) {
    TRY(expect_count("parse", call.positional().size(), 1));
    // The loop runs through all named arguments, so a later "timezone" would replace an earlier
    // one. A bad zone is reported before the text is rendered.
    std::optional<std::string> timezone;
    for (const NamedArgument& argument : call.named())
        if (argument.name == "timezone")
            timezone = TRY(zone_arg(call.runtime, argument.value));
    std::string text = TRY(call.runtime.render_value(call.positional()[0]));
    // This view points into the string held by timezone, which therefore must not be moved from or
    // changed before parsing is done.
    std::optional<std::string_view> default_zone;
    if (timezone)
        default_zone = *timezone;
    // With true, a text without a zone fails unless the call names one. Given
    // "2024-01-05T12:00+02:00" and timezone "UTC", the text's offset fixes the instant and the
    // result reads 10:00.
    ParsedTime parsed = TRY(parse_time_text(text, default_zone, true));
    // A zone given to the call keeps the instant and takes over the zone.
    return time_object_with_zone(timezone.value_or(parsed.zone_name), parsed.epoch);
}

// A format that isn't a string is passed over without an error and leaves the earlier choice in
// place. The named argument is looked at last, so it wins over the positional one.
Result<Value> construct_time_parser(NativeCall& call) {
    Value format = Value::string("%Y-%m-%d");
    if (!call.positional().empty() && call.positional()[0].is_string())
        format = call.positional()[0];
    for (const NamedArgument& argument : call.named())
        if (argument.name == "format" && argument.value.is_string())
            format = argument.value;
    return native_object(parser_shape(), {format});
}

Result<Value> time_parser_method(NativeCall& call) {
    TRY(expect_count(call, 1));
    if (call.name != "parse")
        return TevoCoreError::runtime(fmt::format("unsupported TimeParser method '{}'", call.name));
    std::string text = TRY(call.runtime.render_value(call.positional()[0]));
    // Ordinal dates go first because they may stand anywhere in the text, while the other two
    // forms must fill it. An error from ordinal_epoch leaves with its own message, not the
    // exception below.
    if (std::optional<double> epoch = TRY(ordinal_epoch(text)))
        return time_object(*epoch);
    // A text without a zone is read as UTC. Only the instant is kept, so "12:00+02:00" comes back
    // as 10:00 UTC and the written offset is lost.
    Result<ParsedTime> parsed = parse_time_text(text, "UTC", false);
    // Whatever the cause, the script sees one exception with one text; the detailed error is
    // dropped.
    if (parsed.is_error())
        return TevoCoreError::thrown_exception(ExceptionClass::Exception,
                                               "unable to parse time string");
    return time_object(parsed.value().epoch);
}

} // namespace tevo::stdlib::time
