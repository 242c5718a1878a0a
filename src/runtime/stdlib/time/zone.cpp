/*
 * Turns zone texts into Zone values and converts between instants and wall-clock readings.
 * Zone::parse resolves aliases, then tries a numeric offset, then the zone database; afterwards a
 * fixed zone answers from its stored offset and a named one asks the database. Reading an instant
 * adds the offset, while instant_of_local subtracts it and may find no instant at all.
 * same_wall_epoch builds on that by trying later readings until one exists. The conversions work
 * in whole seconds, and failures travel back as Result errors.
 */
#include "runtime/stdlib/time/zone.h"

#include "common/ascii.h"

#include <cmath>
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tevo::stdlib::time {

namespace {

// A local reading that the zone skips is looked for this many minutes
// later at most.
constexpr int kGapSearchMinutes = 180;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only `text` is folded, so `upper_word` must already be in upper case or nothing matches.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper_word) {
    if (text.size() != upper_word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (ascii::to_upper(text[i]) != upper_word[i])
            return false;
    return true;
}

// The text without Unicode white space at either end.
std::string_view strip_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        // U8_NEXT and U8_PREV set c below zero on malformed UTF-8. Trimming stops there and leaves
        // those bytes in the text.
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

// The caller must have checked that both characters exist and are digits.
int two_digits(std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Whole UTC seconds of an instant: the floor, or the next second when the
// fraction lies within half a nanosecond of it.
Result<CalendarSeconds> utc_seconds(double epoch) {
    // NaN would pass both range comparisons below and reach the integer cast, so non-finite values
    // are turned away first.
    if (!std::isfinite(epoch))
        return out_of_range();
    double whole = std::floor(epoch);
    if (whole < static_cast<double>(kFirstSecond) || whole > static_cast<double>(kLastSecond))
        return out_of_range();
    auto seconds = static_cast<CalendarSeconds>(whole);
    // For 9.9999999999 the floor is 9 and the fraction rounds to 1e9 nanoseconds, so the result is
    // 10. For -0.25 the floor is -1 and the fraction 0.75, so it stays -1.
    if (std::round((epoch - whole) * 1e9) >= 1e9) {
        if (seconds == kLastSecond)
            return out_of_range();
        ++seconds;
    }
    return seconds;
}

bool in_calendar(CalendarSeconds seconds) {
    return seconds >= kFirstSecond && seconds <= kLastSecond;
}

} // namespace

// m_named keeps its empty name, which is what makes is_fixed() true. At most 7 characters go into
// the zero-filled 8-byte buffer, so the terminator that name() relies on survives; '+05:30' takes
// 6.
Zone::Zone(int32_t offset) : m_offset(offset) {
    std::string name = format_offset(offset);
    name.copy(m_fixed_name, sizeof m_fixed_name - 1);
}

Result<Zone> Zone::parse(std::string_view text) {
    std::string_view stripped = strip_white_space(text);
    std::string_view name = stripped;
    // Declared at this level because `name` may view it until the end of the function.
    std::string system_name;
    if (name.empty() || equals_ignoring_ascii_case(name, "Z") ||
        equals_ignoring_ascii_case(name, "GMT")) {
        name = "UTC";
    } else if (equals_ignoring_ascii_case(name, "LOCAL")) {
        system_name = system_zone_name();
        name = system_name;
    }
    // Offsets are tried before the database, so "UTC" and its aliases become a fixed zone named
    // "+00:00" and are never looked up there.
    if (std::optional<int32_t> offset = parse_offset(name))
        return Zone(*offset);
    if (std::optional<NamedZone> named = find_named_zone(name))
        return Zone(*named);
    return TevoCoreError::runtime(fmt::format("Unknown timezone '{}'", stripped));
}

// For a fixed zone the view points into this Zone and must not outlive it.
std::string_view Zone::name() const {
    return is_fixed() ? std::string_view(m_fixed_name) : m_named.name;
}

Result<int32_t> Zone::offset_at(double epoch) const {
    if (is_fixed())
        return m_offset;
    return zone_offset_at(m_named, TRY(utc_seconds(epoch)));
}

Result<Zone::Reading> Zone::read(double epoch) const {
    CalendarSeconds utc = TRY(utc_seconds(epoch));
    int32_t offset = is_fixed() ? m_offset : TRY(zone_offset_at(m_named, utc));
    CalendarSeconds local = utc + offset;
    if (!in_calendar(local))
        return out_of_range();
    return Reading{parts_from_seconds(local), offset};
}

// An empty optional means the zone skips this reading; an error means the rules could not be read
// or the instant lies outside the calendar. same_wall_epoch depends on the difference.
Result<std::optional<CalendarSeconds>> Zone::instant_of_local(CalendarSeconds local) const {
    CalendarSeconds instant;
    if (is_fixed()) {
        instant = local - m_offset;
    } else {
        LocalOffsets found = TRY(zone_offsets_for_local(m_named, local));
        if (found.count == 0)
            return std::optional<CalendarSeconds>();
        instant = local - found.offsets[0];
        // The larger offset gives the earlier instant: with offsets 7200 and 3600, local - 7200 is
        // taken. Using min makes the order of the two offsets irrelevant.
        if (found.count == 2)
            instant = std::min(instant, local - found.offsets[1]);
    }
    if (!in_calendar(instant))
        return out_of_range();
    return std::optional<CalendarSeconds>(instant);
}

std::optional<int32_t> parse_offset(std::string_view text) {
    if (text.size() <= 3 &&
        (equals_ignoring_ascii_case(text, "UTC") || equals_ignoring_ascii_case(text, "GMT") ||
         equals_ignoring_ascii_case(text, "UT") || equals_ignoring_ascii_case(text, "Z")))
        return 0;
    // Length alone selects the form, 6 for "+05:30" and 5 for "+0530", and keeps the indexing
    // below within the text.
    bool with_colon = text.size() == 6;
    if (text.size() != 5 && !with_colon)
        return std::nullopt;
    if (text[0] != '+' && text[0] != '-')
        return std::nullopt;
    size_t minutes_at = with_colon ? 4 : 3;
    if (with_colon && text[3] != ':')
        return std::nullopt;
    if (!is_ascii_digit(text[1]) || !is_ascii_digit(text[2]) || !is_ascii_digit(text[minutes_at]) ||
        !is_ascii_digit(text[minutes_at + 1]))
        return std::nullopt;
    int hours = two_digits(text, 1);
    int minutes = two_digits(text, minutes_at);
    if (hours >= 24 || minutes >= 60)
        return std::nullopt;
    int32_t offset = hours * 3600 + minutes * 60;
    // The sign applies to the whole sum, so "-00:30" gives -1800 although its hours are zero;
    // "+05:30" gives 19800.
    return text[0] == '-' ? -offset : offset;
}

std::string format_offset(int64_t offset) {
    // Splitting the magnitude keeps minus signs out of the hour and minute fields: -19800 is
    // written "-05:30".
    int64_t magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600,
                       magnitude % 3600 / 60);
}

std::string format_offset_compact(int64_t offset) {
    int64_t magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{}{:02}{:02}", offset < 0 ? '-' : '+', magnitude / 3600,
                       magnitude % 3600 / 60);
}

Result<double> same_wall_epoch(const WallParts& parts, const Zone& zone) {
    CalendarSeconds local = TRY(naive_from_parts(parts));
    // If clocks jump from 02:00 to 03:00, a reading of 02:30:15 fails until the 30th added minute
    // and lands on 03:00:15. Only an empty result continues the search; an error ends it at once.
    for (int minutes = 0; minutes <= kGapSearchMinutes; ++minutes) {
        CalendarSeconds candidate = local + minutes * 60;
        if (candidate > kLastSecond)
            return out_of_range();
        // The search runs on whole seconds, so the fraction is added back to the instant found.
        if (std::optional<CalendarSeconds> instant = TRY(zone.instant_of_local(candidate)))
            return static_cast<double>(*instant) + parts.fraction;
    }
    return TevoCoreError::runtime("Invalid local time");
}

} // namespace tevo::stdlib::time
