#pragma once

// The proleptic Gregorian calendar behind std/time: wall-clock readings,
// day counts and the calendar fields of a reading. Every date here lies
// within the years the calendar library can hold; arithmetic that would
// leave them fails with "Time out of range" instead of wrapping.

#include "common/result.h"

#include <cstdint>
#include <string_view>

namespace tevo::stdlib::time {

inline constexpr int32_t kMinYear = -32767;
inline constexpr int32_t kMaxYear = 32767;

// The wall-clock reading of an instant: `fraction` is the part of the
// second below `second`, in [0, 1).
struct WallParts {
    double fraction = 0;
    int32_t year = 1970;
    uint32_t month = 1;
    uint32_t day = 1;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
};

// Seconds counted from 1970-01-01T00:00:00 of a zone-less date and time of
// day: a UTC instant or a local reading.
using CalendarSeconds = int64_t;

// The first and last second the calendar holds.
extern const CalendarSeconds kFirstSecond;
extern const CalendarSeconds kLastSecond;

TevoCoreError out_of_range();

// The reading of a count of seconds, which must lie within the calendar.
WallParts parts_from_seconds(CalendarSeconds seconds);

// The zone-less date and time of a reading, whole seconds: "Invalid date"
// when the date does not exist, "Invalid time" for a time of day outside
// the clock, "Time out of range" for a year the calendar cannot hold.
Result<CalendarSeconds> naive_from_parts(const WallParts& parts);

// 0 for a month outside 1 to 12.
uint32_t days_in_month(int32_t year, uint32_t month);
bool is_leap_year(int32_t year);

// The reading moved by `count` calendar months, its day clamped to the
// new month's length; "Time out of range" when the year leaves the
// calendar.
Result<WallParts> add_months(WallParts parts, int64_t count);
// The reading moved by whole days, its time of day kept: the errors of
// naive_from_parts, then "Time out of range".
Result<WallParts> add_days(const WallParts& parts, int64_t count);

// Calendar fields of a reading's date; each fails with "invalid Time date
// {}/{}/{}" for a reading that is no date.
Result<uint32_t> local_weekday_number(const WallParts& parts); // 1 Monday .. 7 Sunday
Result<std::string_view> local_weekday_abbr(const WallParts& parts);
Result<uint32_t> local_day_of_year(const WallParts& parts); // 0 for 1 January
struct IsoWeek {
    int32_t year;
    uint32_t week;
};
Result<IsoWeek> local_week(const WallParts& parts);
Result<uint32_t> local_day_of_month_for_display(const WallParts& parts);
// The days of a month; "invalid Time date {}/{:02}/01" naming the month
// after it when that is no date.
Result<uint32_t> local_month_last_day(int32_t year, uint32_t month);
double julian_day(const WallParts& parts);

// "Jan" .. "Dec"; "Jan" for any other number.
std::string_view month_abbr(uint32_t month);
// "Mon" .. "Sun" for 1 .. 7.
std::string_view weekday_abbr(uint32_t weekday);

} // namespace tevo::stdlib::time
