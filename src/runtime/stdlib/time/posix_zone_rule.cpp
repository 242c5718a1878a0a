#include "runtime/stdlib/time/posix_zone_rule.h"

#include <algorithm>
#include <date/date.h>

namespace tevo::stdlib::time {

namespace {

using Change = PosixZoneRule::Change;

constexpr int64_t kSecondsPerDay = 86400;
// The rule's changes repeat with the Gregorian calendar every 400 years.
constexpr int64_t kCycleSeconds = 146097 * kSecondsPerDay;
// 2000-01-01T00:00:00Z, where the cycle that instants are moved into starts.
constexpr CalendarSeconds kCycleStart = 946684800;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads the text front to back; a failed read leaves the position unknown,
// and the whole parse fails with it.
class TzTextReader {
public:
    explicit TzTextReader(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_at == m_text.size(); }
    bool next_is(char c) const { return !at_end() && m_text[m_at] == c; }
    bool skip(char c) {
        if (!next_is(c))
            return false;
        ++m_at;
        return true;
    }

    std::optional<std::string> name() {
        size_t begin = m_at;
        if (skip('<')) {
            while (!at_end() && (is_letter(m_text[m_at]) || is_digit(m_text[m_at]) ||
                                 m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (m_at == begin + 1 || !skip('>'))
                return std::nullopt;
            return std::string(m_text.substr(begin + 1, m_at - begin - 2));
        }
        while (!at_end() && is_letter(m_text[m_at]))
            ++m_at;
        if (m_at == begin)
            return std::nullopt;
        return std::string(m_text.substr(begin, m_at - begin));
    }

    std::optional<uint32_t> number(uint32_t low, uint32_t high) {
        size_t begin = m_at;
        uint32_t value = 0;
        while (!at_end() && is_digit(m_text[m_at]) && value <= high)
            value = value * 10 + static_cast<uint32_t>(m_text[m_at++] - '0');
        if (m_at == begin || value < low || value > high)
            return std::nullopt;
        return value;
    }

    // [+-]h[:mm[:ss]] in seconds, hours up to `max_hours`.
    std::optional<int32_t> signed_duration(uint32_t max_hours) {
        bool negative = skip('-');
        if (!negative)
            skip('+');
        std::optional<uint32_t> hours = number(0, max_hours);
        if (!hours)
            return std::nullopt;
        int32_t seconds = static_cast<int32_t>(*hours) * 3600;
        for (int32_t unit : {60, 1}) {
            if (!skip(':'))
                break;
            std::optional<uint32_t> part = number(0, 59);
            if (!part)
                return std::nullopt;
            seconds += static_cast<int32_t>(*part) * unit;
        }
        return negative ? -seconds : seconds;
    }

    // An offset west of UTC, given as one east of it.
    std::optional<int32_t> offset() {
        std::optional<int32_t> west = signed_duration(24);
        return west ? std::optional<int32_t>(-*west) : std::nullopt;
    }

    std::optional<Change> change() {
        Change change;
        std::optional<uint32_t> day;
        if (skip('J')) {
            change.form = Change::Form::Julian;
            day = number(1, 365);
        } else if (skip('M')) {
            change.form = Change::Form::MonthWeekDay;
            std::optional<uint32_t> month = number(1, 12);
            std::optional<uint32_t> week = month && skip('.') ? number(1, 5) : std::nullopt;
            day = week && skip('.') ? number(0, 6) : std::nullopt;
            change.month = month.value_or(0);
            change.week = week.value_or(0);
        } else {
            change.form = Change::Form::ZeroBased;
            day = number(0, 365);
        }
        if (!day)
            return std::nullopt;
        change.day = *day;
        if (skip('/')) {
            std::optional<int32_t> time = signed_duration(167);
            if (!time)
                return std::nullopt;
            change.time = *time;
        }
        return change;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

int64_t day_number(date::year_month_day date) {
    return date::sys_days(date).time_since_epoch().count();
}

// The day of a change in a year, counted from 1970-01-01.
int64_t day_of(const Change& change, int32_t year) {
    date::year y{year};
    int64_t first_of_year = day_number(y / date::January / 1);
    switch (change.form) {
    case Change::Form::Julian:
        return first_of_year + change.day - 1 + (y.is_leap() && change.day >= 60 ? 1 : 0);
    case Change::Form::ZeroBased: return first_of_year + change.day;
    case Change::Form::MonthWeekDay: break;
    }
    date::month month{change.month};
    date::weekday weekday{change.day};
    if (change.week == 5)
        return day_number(date::year_month_day{y / month / weekday[date::last]});
    return day_number(date::year_month_day{y / month / weekday[change.week]});
}

CalendarSeconds instant_of(const Change& change, int32_t year, int32_t offset) {
    return day_of(change, year) * kSecondsPerDay + change.time - offset;
}

// The same instant of the rule's yearly course within the 400 years from
// 2000, so that every year looked at lies well inside the calendar.
CalendarSeconds within_reference_cycle(CalendarSeconds utc) {
    CalendarSeconds moved = utc - (utc - kCycleStart) / kCycleSeconds * kCycleSeconds;
    return moved < kCycleStart ? moved + kCycleSeconds : moved;
}

int32_t year_of(CalendarSeconds utc) {
    auto day = date::floor<date::days>(date::sys_seconds{std::chrono::seconds{utc}});
    return static_cast<int32_t>(date::year_month_day{day}.year());
}

} // namespace

std::optional<PosixZoneRule> PosixZoneRule::parse(std::string_view text) {
    TzTextReader reader(text);
    PosixZoneRule rule;
    std::optional<std::string> standard_name = reader.name();
    std::optional<int32_t> standard_offset = standard_name ? reader.offset() : std::nullopt;
    if (!standard_offset)
        return std::nullopt;
    rule.m_standard = ZonePeriod{std::move(*standard_name), *standard_offset, false};
    if (reader.at_end())
        return rule;

    std::optional<std::string> daylight_name = reader.name();
    if (!daylight_name)
        return std::nullopt;
    int32_t daylight_offset = *standard_offset + 3600;
    if (!reader.next_is(',')) {
        std::optional<int32_t> offset = reader.offset();
        if (!offset)
            return std::nullopt;
        daylight_offset = *offset;
    }
    rule.m_daylight = ZonePeriod{std::move(*daylight_name), daylight_offset, true};
    std::optional<Change> start = reader.skip(',') ? reader.change() : std::nullopt;
    std::optional<Change> end = start && reader.skip(',') ? reader.change() : std::nullopt;
    if (!end || !reader.at_end())
        return std::nullopt;
    rule.m_start = *start;
    rule.m_end = *end;
    return rule;
}

const ZonePeriod& PosixZoneRule::period_at(CalendarSeconds utc) const {
    if (!m_daylight)
        return m_standard;
    CalendarSeconds moved = within_reference_cycle(utc);
    int32_t year = year_of(moved);
    // Daylight time runs from its start to the next end, which falls in
    // the following year where the rule ends it before it starts (south of
    // the equator, or Irish standard time in summer). A change's local
    // time may reach a week past its day, so the period that holds the
    // instant may have started two years earlier.
    for (int32_t start_year = year - 2; start_year <= year + 1; ++start_year) {
        CalendarSeconds start = instant_of(m_start, start_year, m_standard.offset);
        CalendarSeconds end = instant_of(m_end, start_year, m_daylight->offset);
        if (end < start)
            end = instant_of(m_end, start_year + 1, m_daylight->offset);
        if (start <= moved && moved < end)
            return *m_daylight;
    }
    return m_standard;
}

LocalOffsets PosixZoneRule::offsets_for_local(CalendarSeconds local) const {
    LocalOffsets found;
    // A reading stands for an instant under a period when that period is
    // in force then; with two periods, both may be (the clocks repeat) or
    // neither (they skip).
    for (const ZonePeriod* period : {&m_standard, m_daylight ? &*m_daylight : nullptr})
        if (period && &period_at(local - period->offset) == period)
            found.offsets[found.count++] = period->offset;
    // The earlier instant first: the one of the larger offset.
    if (found.count == 2 && found.offsets[0] < found.offsets[1])
        std::swap(found.offsets[0], found.offsets[1]);
    return found;
}

} // namespace tevo::stdlib::time
