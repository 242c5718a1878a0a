/*
 * Turns counts of seconds into wall-clock readings and back, moves readings by months or days, and
 * derives weekday, week and day of year from them. Functions that need a real date go through
 * reading_date, which checks the fields before the date library sees them. Month moves work on the
 * fields themselves, while day moves pass through a count of seconds and back.
 */
#include "runtime/stdlib/time/calendar.h"

#include <algorithm>
#include <date/date.h>
#include <date/iso_week.h>
#include <fmt/format.h>
#include <optional>

namespace tevo::stdlib::time {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The Gregorian calendar repeats itself, weekdays included, every 400 years.
constexpr int32_t kCycleYears = 400;
constexpr int64_t kCycleDays = 146097;

constexpr std::string_view kMonthAbbr[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kWeekdayAbbr[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

bool year_in_range(int64_t year) {
    return year >= kMinYear && year <= kMaxYear;
}

// The date library's form of a date; the year must be in range.
date::year_month_day civil(int32_t year, uint32_t month, uint32_t day) {
    return date::year_month_day{date::year{year}, date::month{month}, date::day{day}};
}

// Days since 1970-01-01, negative before it: 1970-01-02 gives 1 and 1969-12-31 gives -1.
int64_t day_number(const date::year_month_day& date) {
    return date::sys_days(date).time_since_epoch().count();
}

// C++ division rounds toward zero, so -1 / 86400 would be 0. Rounding down gives -1, which puts
// the second before 1970 on the day before and keeps the time of day from going negative.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The date of a reading, when it is one.
std::optional<date::year_month_day> reading_date(const WallParts& parts) {
    // The ranges are tested before the date is built because the library stores month and day in
    // one byte each: month 257 would otherwise wrap to 1 and pass as January. ok() then rejects
    // dates such as 30 February.
    if (!year_in_range(parts.year) || parts.month < 1 || parts.month > 12 || parts.day < 1 ||
        parts.day > 31)
        return std::nullopt;
    date::year_month_day date = civil(parts.year, parts.month, parts.day);
    if (!date.ok())
        return std::nullopt;
    return date;
}

TevoCoreError invalid_reading(const WallParts& parts) {
    return TevoCoreError::runtime(
        fmt::format("invalid Time date {}/{}/{}", parts.year, parts.month, parts.day));
}

} // namespace

const CalendarSeconds kFirstSecond = day_number(civil(kMinYear, 1, 1)) * kSecondsPerDay;
const CalendarSeconds kLastSecond =
    day_number(civil(kMaxYear, 12, 31)) * kSecondsPerDay + kSecondsPerDay - 1;

TevoCoreError out_of_range() {
    return TevoCoreError::runtime("Time out of range");
}

WallParts parts_from_seconds(CalendarSeconds seconds) {
    int64_t days = floor_div(seconds, kSecondsPerDay);
    // For seconds = -1, days is -1 and this is 86399, read as 23:59:59 on 1969-12-31. The fraction
    // stays 0; a caller that has one must set it.
    int64_t second_of_day = seconds - days * kSecondsPerDay;
    date::year_month_day date{date::sys_days{date::days{days}}};
    WallParts parts;
    parts.year = static_cast<int>(date.year());
    parts.month = static_cast<unsigned>(date.month());
    parts.day = static_cast<unsigned>(date.day());
    parts.hour = static_cast<uint32_t>(second_of_day / 3600);
    parts.minute = static_cast<uint32_t>(second_of_day / 60 % 60);
    parts.second = static_cast<uint32_t>(second_of_day % 60);
    return parts;
}

Result<CalendarSeconds> naive_from_parts(const WallParts& parts) {
    // Tested apart from reading_date, which would also refuse the year but leave it reported as
    // "Invalid date".
    if (!year_in_range(parts.year))
        return out_of_range();
    std::optional<date::year_month_day> date = reading_date(parts);
    if (!date)
        return TevoCoreError::runtime("Invalid date");
    if (parts.hour >= 24 || parts.minute >= 60 || parts.second >= 60)
        return TevoCoreError::runtime("Invalid time");
    // The fraction is dropped. 1970-01-02 01:01:01 gives 86400 + 3600 + 60 + 1 = 90061.
    return day_number(*date) * kSecondsPerDay + parts.hour * 3600 + parts.minute * 60 +
           parts.second;
}

bool is_leap_year(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t days_in_month(int32_t year, uint32_t month) {
    static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

Result<WallParts> add_months(WallParts parts, int64_t count) {
    // Any count that could overflow the sum leaves the calendar anyway.
    constexpr int64_t kMonthSpan = int64_t{kMaxYear - kMinYear + 1} * 12;
    if (count > kMonthSpan || count < -kMonthSpan)
        return out_of_range();
    // Months are counted from January of year 0. January 2024 less one month is 24288 - 1 = 24287,
    // which splits into year 2023 and month 24287 - 24276 + 1 = 12. Rounding down keeps the month
    // within 1 to 12 for negative years too.
    int64_t total = int64_t{parts.year} * 12 + (int64_t{parts.month} - 1) + count;
    int64_t year = floor_div(total, 12);
    if (!year_in_range(year))
        return out_of_range();
    parts.year = static_cast<int32_t>(year);
    parts.month = static_cast<uint32_t>(total - year * 12 + 1);
    // 31 January plus one month becomes 28 or 29 February, so moving back again does not restore
    // the 31st.
    parts.day = std::min(parts.day, days_in_month(parts.year, parts.month));
    return parts;
}

Result<WallParts> add_days(const WallParts& parts, int64_t count) {
    CalendarSeconds local = TRY(naive_from_parts(parts));
    constexpr int64_t kDaySpan = int64_t{kMaxYear - kMinYear + 1} * 366;
    // Bounding the count first keeps the multiplication by 86400 below within 64 bits; the exact
    // limits are tested on the result.
    if (count > kDaySpan || count < -kDaySpan)
        return out_of_range();
    CalendarSeconds moved = local + count * kSecondsPerDay;
    if (moved < kFirstSecond || moved > kLastSecond)
        return out_of_range();
    WallParts result = parts_from_seconds(moved);
    // The trip through whole seconds loses the fraction, so it is copied from the original
    // reading.
    result.fraction = parts.fraction;
    return result;
}

Result<uint32_t> local_weekday_number(const WallParts& parts) {
    std::optional<date::year_month_day> date = reading_date(parts);
    if (!date)
        return invalid_reading(parts);
    return date::weekday{date::sys_days(*date)}.iso_encoding();
}

Result<std::string_view> local_weekday_abbr(const WallParts& parts) {
    return weekday_abbr(TRY(local_weekday_number(parts)));
}

Result<uint32_t> local_day_of_year(const WallParts& parts) {
    std::optional<date::year_month_day> date = reading_date(parts);
    if (!date)
        return invalid_reading(parts);
    // Counts from 0, so 1 March is 59 in a common year and 60 in a leap year.
    return static_cast<uint32_t>(day_number(*date) - day_number(civil(parts.year, 1, 1)));
}

Result<IsoWeek> local_week(const WallParts& parts) {
    std::optional<date::year_month_day> date = reading_date(parts);
    if (!date)
        return invalid_reading(parts);
    // The week-based year of the calendar's first and last days lies just
    // outside what the library's year holds: read those days a cycle
    // nearer the middle and move the year back.
    int64_t days = day_number(*date);
    // A cycle is 146097 days, exactly 20871 weeks, so the shifted day has the same weekday and
    // week number. A day in 32767 is read as one in 32367 and gets its 400 years back in the
    // result.
    int32_t shift = 0;
    if (parts.year > kMaxYear - kCycleYears) {
        days -= kCycleDays;
        shift = kCycleYears;
    } else if (parts.year < kMinYear + kCycleYears) {
        days += kCycleDays;
        shift = -kCycleYears;
    }
    iso_week::year_weeknum_weekday week{date::sys_days{date::days{days}}};
    // The week's year can differ from the reading's: 1 January 2021 lies in week 53 of 2020.
    return IsoWeek{static_cast<int>(week.year()) + shift, static_cast<unsigned>(week.weeknum())};
}

Result<uint32_t> local_day_of_month_for_display(const WallParts& parts) {
    if (!reading_date(parts))
        return invalid_reading(parts);
    return parts.day;
}

Result<uint32_t> local_month_last_day(int32_t year, uint32_t month) {
    uint32_t days = days_in_month(year, month);
    if (days == 0 || !year_in_range(year)) {
        // The error names the first day of the following month: month 13 of 2024 is reported as
        // 2024/14/01. The year is widened so that adding 1 cannot overflow.
        int64_t next_year = month == 12 ? int64_t{year} + 1 : year;
        uint32_t next_month = month == 12 ? 1 : month + 1;
        return TevoCoreError::runtime(
            fmt::format("invalid Time date {}/{:02}/01", next_year, next_month));
    }
    return days;
}

double julian_day(const WallParts& parts) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // therefore belong to the year before, as months 10 and 11.
    int64_t a = parts.month <= 2 ? 1 : 0;
    int64_t y = int64_t{parts.year} + 4800 - a;
    int64_t m = int64_t{parts.month} + 12 * a - 3;
    int64_t day_number =
        parts.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    double seconds = 3600.0 * parts.hour + 60.0 * parts.minute + parts.second;
    // Julian days begin at noon, so midnight lies half a day earlier: 1970-01-01 00:00:00 has day
    // number 2440588 and gives 2440587.5. The reading's fraction is not counted.
    return static_cast<double>(day_number) + seconds / 86400 - 0.5;
}

std::string_view month_abbr(uint32_t month) {
    return month >= 1 && month <= 12 ? kMonthAbbr[month - 1] : kMonthAbbr[0];
}

std::string_view weekday_abbr(uint32_t weekday) {
    // Maps 1 to index 0 and 7 to index 6; the remainder keeps the index within the table for other
    // numbers too.
    return kWeekdayAbbr[(weekday + 6) % 7];
}

} // namespace tevo::stdlib::time
