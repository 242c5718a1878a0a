// The calendar kernels of std/time: readings of instants, instants of
// readings, month arithmetic, ISO weeks, Julian days, offsets, and the
// checks of a Time's state that scripts cannot reach.

#include "runtime/object/object.h"
#include "runtime/stdlib/time/calendar.h"
#include "runtime/stdlib/time/time_library.h"
#include "runtime/stdlib/time/time_objects.h"
#include "runtime/stdlib/time/zone.h"
#include "runtime/value/records.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>

namespace tevo::stdlib::time {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// 32767-12-31T23:59:59 and -32767-01-01T00:00:00 UTC.
constexpr double kLast = 971890963199;
constexpr double kFirst = -1096193779200;

std::string text_of(const WallParts& p) {
    // The width of four counts the minus sign, so year -1 prints as "-001". The fraction is left
    // out and nothing is checked, so an impossible date can still label a failed case.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour,
                       p.minute, p.second);
}

Zone zone(std::string_view name) {
    Result<Zone> parsed = Zone::parse(name);
    // EXPECT, since ASSERT cannot stand in a function that returns a value. The names passed in
    // must parse, as release_value runs in either case.
    EXPECT_FALSE(parsed.is_error()) << name;
    return parsed.release_value();
}

// The reading, or "!" and the error's text.
std::string reading(double epoch, std::string_view zone_name) {
    Result<WallParts> parts = zone(zone_name).wall_parts(epoch);
    return parts.is_error() ? "!" + parts.error().display() : text_of(parts.value());
}

WallParts parts(int32_t year, uint32_t month, uint32_t day, uint32_t hour = 0, uint32_t minute = 0,
                uint32_t second = 0, double fraction = 0) {
    // WallParts has its fraction first, whereas the parameters put it last so that calls can omit
    // it. No field is checked, which lets the tests build readings such as 2023-02-29.
    return WallParts{fraction, year, month, day, hour, minute, second};
}

std::string epoch_of(const WallParts& p, std::string_view zone_name) {
    Result<double> epoch = same_wall_epoch(p, zone(zone_name));
    // The default format is the shortest text that reads back as the same double: a whole epoch
    // here prints without a decimal point, and 1707120249.25 keeps its fraction.
    return epoch.is_error() ? "!" + epoch.error().display() : fmt::format("{}", epoch.value());
}

TEST(TimeKernels, WallReading) {
    // The epoch is rounded to the nanosecond, then down to the second: 0.9999999999 is 0.1 ns
    // short of 1 and becomes 1, 0.9999999994 is 0.6 ns short and stays in second 0. The range also
    // binds the zone's reading: kLast is fine in UTC but an hour too late in +01:00. The two New
    // York instants lie 3600 seconds apart yet read 01:30 and 03:30, as the clocks skip an hour
    // between them.
    struct Case {
        double epoch;
        const char* zone;
        const char* expected;
    } cases[] = {
        {0, "UTC", "1970-01-01 00:00:00"},
        {-1, "UTC", "1969-12-31 23:59:59"},
        {-0.5, "UTC", "1969-12-31 23:59:59"},
        {0.999, "UTC", "1970-01-01 00:00:00"},
        // Within half a nanosecond of the next second: that second.
        {0.9999999999, "UTC", "1970-01-01 00:00:01"},
        {0.9999999994, "UTC", "1970-01-01 00:00:00"},
        {-0.00000000001, "UTC", "1970-01-01 00:00:00"},
        {1707120249, "+05:30", "2024-02-05 13:34:09"},
        {1707120249, "-08:00", "2024-02-05 00:04:09"},
        {1719820800, "Europe/Paris", "2024-07-01 10:00:00"},
        {1704448800, "Europe/Paris", "2024-01-05 11:00:00"},
        {1710052200, "America/New_York", "2024-03-10 01:30:00"},
        {1710055800, "America/New_York", "2024-03-10 03:30:00"},
        {kLast, "UTC", "32767-12-31 23:59:59"},
        {kFirst, "UTC", "-32767-01-01 00:00:00"},
        {kLast + 0.9999999999, "UTC", "!runtime error: Time out of range"},
        {kLast + 1, "UTC", "!runtime error: Time out of range"},
        {kFirst - 0.5, "UTC", "!runtime error: Time out of range"},
        {kLast, "+01:00", "!runtime error: Time out of range"},
        {kFirst, "-00:01", "!runtime error: Time out of range"},
        {kNaN, "UTC", "!runtime error: Time out of range"},
        {kInfinity, "Europe/Paris", "!runtime error: Time out of range"},
        {-kInfinity, "UTC", "!runtime error: Time out of range"},
        {1e300, "UTC", "!runtime error: Time out of range"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reading(c.epoch, c.zone), c.expected) << fmt::format("{} in {}", c.epoch, c.zone);
}

TEST(TimeKernels, OffsetsAtAnInstant) {
    EXPECT_EQ(zone("Europe/Paris").offset_at(1719820800).value(), 7200);
    EXPECT_EQ(zone("Europe/Paris").offset_at(1704448800).value(), 3600);
    // A fixed zone does not look at the instant.
    EXPECT_EQ(zone("-03:30").offset_at(kNaN).value(), -12600);
    // A named zone has to look up its rules at the instant, so NaN fails here and not for the
    // fixed zone above.
    EXPECT_EQ(zone("Europe/Paris").offset_at(kNaN).error().display(),
              "runtime error: Time out of range");
}

TEST(TimeKernels, SameWallEpoch) {
    // 02:30:15 does not exist in Paris on 31 March 2024. Moving on by minutes reaches 03:00:15, 15
    // seconds after the change at 1711846800. In Apia the whole of 30 December 2011 was skipped;
    // from noon the next valid minute is twelve hours off, and the reading is refused instead of
    // moved.
    struct Case {
        WallParts reading;
        const char* zone;
        const char* expected;
    } cases[] = {
        {parts(1970, 1, 1), "UTC", "0"},
        {parts(2024, 2, 5, 13, 34, 9), "+05:30", "1707120249"},
        {parts(2024, 2, 5, 8, 4, 9, 0.25), "UTC", "1707120249.25"},
        {parts(2024, 7, 1, 10), "Europe/Paris", "1719820800"},
        // Skipped: forward in whole minutes, seconds kept.
        {parts(2024, 3, 31, 2, 30, 15), "Europe/Paris", "1711846815"},
        {parts(2024, 3, 10, 2, 0, 0), "America/New_York", "1710054000"},
        // Repeated: the earlier instant.
        {parts(2024, 10, 27, 2, 30), "Europe/Paris", "1729989000"},
        {parts(2024, 11, 3, 1, 30), "America/New_York", "1730611800"},
        {parts(2011, 12, 30, 12), "Pacific/Apia", "!runtime error: Invalid local time"},
        {parts(2023, 2, 29), "UTC", "!runtime error: Invalid date"},
        {parts(2024, 0, 1), "UTC", "!runtime error: Invalid date"},
        {parts(2024, 1, 32), "UTC", "!runtime error: Invalid date"},
        {parts(2024, 1, 1, 24), "UTC", "!runtime error: Invalid time"},
        {parts(2024, 1, 1, 0, 60), "UTC", "!runtime error: Invalid time"},
        {parts(2024, 1, 1, 0, 0, 60), "UTC", "!runtime error: Invalid time"},
        {parts(32767, 12, 31, 23, 59, 59), "UTC", "971890963199"},
        {parts(32767, 12, 31, 23, 59, 59), "-00:01", "!runtime error: Time out of range"},
        {parts(-32767, 1, 1), "+00:01", "!runtime error: Time out of range"},
        {parts(32768, 1, 1), "UTC", "!runtime error: Time out of range"},
        {parts(-40000, 1, 1), "UTC", "!runtime error: Time out of range"},
    };
    // The range binds the instant as well: the last reading in -00:01 lies 60 seconds past kLast,
    // and the first in +00:01 lies 60 seconds before kFirst.
    for (const Case& c : cases)
        EXPECT_EQ(epoch_of(c.reading, c.zone), c.expected)
            << text_of(c.reading) << " in " << c.zone;
}

TEST(TimeKernels, AddMonths) {
    // A day missing from the target month becomes its last day, so 31 January 2024 gives 29
    // February. Year 0 exists: the month before January of year 1 is December of year 0. The two
    // extreme counts must end in the range error, not in an integer overflow.
    struct Case {
        WallParts from;
        int64_t count;
        const char* expected;
    } cases[] = {
        {parts(2024, 1, 31, 10), 1, "2024-02-29 10:00:00"},
        {parts(2023, 1, 31), 1, "2023-02-28 00:00:00"},
        {parts(2024, 2, 29), 12, "2025-02-28 00:00:00"},
        {parts(2024, 3, 31), -1, "2024-02-29 00:00:00"},
        {parts(2024, 12, 15), 1, "2025-01-15 00:00:00"},
        {parts(2024, 1, 15), -13, "2022-12-15 00:00:00"},
        {parts(1, 1, 1), -1, "0000-12-01 00:00:00"},
        {parts(0, 1, 1), -1, "-001-12-01 00:00:00"},
        {parts(32767, 11, 30), 1, "32767-12-30 00:00:00"},
        {parts(32767, 12, 1), 1, "!runtime error: Time out of range"},
        {parts(-32767, 1, 1), -1, "!runtime error: Time out of range"},
        {parts(2024, 1, 1), std::numeric_limits<int32_t>::max(),
         "!runtime error: Time out of range"},
        {parts(2024, 1, 1), std::numeric_limits<int64_t>::min(),
         "!runtime error: Time out of range"},
    };
    for (const Case& c : cases) {
        Result<WallParts> moved = add_months(c.from, c.count);
        std::string got = moved.is_error() ? "!" + moved.error().display() : text_of(moved.value());
        EXPECT_EQ(got, c.expected) << text_of(c.from) << " + " << c.count << " months";
    }
    // text_of drops the fraction, so the table cannot show that it survives the move.
    EXPECT_EQ(add_months(parts(2024, 1, 31, 1, 2, 3, 0.5), 1).value().fraction, 0.5);
}

TEST(TimeKernels, DaysInMonth) {
    // A year divisible by 100 is leap only when 400 divides it too: 1900 is not, 2000 and 0 are. A
    // month outside 1 to 12 gives 0 days, not an error.
    EXPECT_EQ(days_in_month(2024, 2), 29u);
    EXPECT_EQ(days_in_month(1900, 2), 28u);
    EXPECT_EQ(days_in_month(2000, 2), 29u);
    EXPECT_EQ(days_in_month(0, 2), 29u);
    EXPECT_EQ(days_in_month(2023, 4), 30u);
    EXPECT_EQ(days_in_month(2023, 0), 0u);
    EXPECT_EQ(days_in_month(2023, 13), 0u);
}

TEST(TimeKernels, IsoWeek) {
    // A week belongs to the year that holds its Thursday. Sunday 3 January 2021 closes week 53 of
    // 2020; Monday 30 December 2024 opens week 1 of 2025. The week year can thus pass the range of
    // readings, as -32768 does in the last case.
    struct Case {
        WallParts date;
        int32_t year;
        uint32_t week;
    } cases[] = {
        {parts(2024, 2, 5), 2024, 6},      {parts(2021, 1, 3), 2020, 53},
        {parts(2024, 12, 30), 2025, 1},    {parts(2026, 1, 1), 2026, 1},
        {parts(2027, 1, 1), 2026, 53},     {parts(32767, 12, 31), 32767, 52},
        {parts(-32767, 1, 1), -32768, 53},
    };
    for (const Case& c : cases) {
        IsoWeek week = local_week(c.date).value();
        EXPECT_EQ(week.year, c.year) << text_of(c.date);
        EXPECT_EQ(week.week, c.week) << text_of(c.date);
    }
    EXPECT_EQ(local_week(parts(2023, 2, 29)).error().display(),
              "runtime error: invalid Time date 2023/2/29");
}

TEST(TimeKernels, CalendarFields) {
    EXPECT_EQ(local_weekday_number(parts(2024, 2, 5)).value(), 1u);
    EXPECT_EQ(local_weekday_number(parts(2024, 2, 11)).value(), 7u);
    EXPECT_EQ(local_weekday_abbr(parts(999, 6, 15)).value(), "Sat");
    // Days of the year count from 0, so the last of a leap year's 366 days is 365.
    EXPECT_EQ(local_day_of_year(parts(2024, 12, 31)).value(), 365u);
    EXPECT_EQ(local_day_of_year(parts(2024, 1, 1)).value(), 0u);
    EXPECT_EQ(local_month_last_day(2024, 13).error().display(),
              "runtime error: invalid Time date 2024/14/01");
    EXPECT_EQ(month_abbr(0), "Jan");
    EXPECT_EQ(month_abbr(12), "Dec");
}

TEST(TimeKernels, JulianDay) {
    // A Julian day starts at noon, so midnight falls on a half. 08:04:09 adds 8*3600 + 4*60 + 9 =
    // 29049 seconds, as a part of 86400. The last case is the count's zero point in the Gregorian
    // calendar carried backwards.
    struct Case {
        WallParts reading;
        double expected;
    } cases[] = {
        {parts(2000, 1, 1, 12), 2451545}, {parts(2000, 1, 1), 2451544.5},
        {parts(1970, 1, 1), 2440587.5},   {parts(2024, 2, 5, 8, 4, 9), 2460345.5 + 29049.0 / 86400},
        {parts(-4713, 11, 24, 12), 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(julian_day(c.reading), c.expected) << text_of(c.reading);
}

TEST(TimeKernels, Offsets) {
    struct Case {
        const char* text;
        std::optional<int32_t> offset;
    } cases[] = {
        {"utc", 0},       {"Gmt", 0},     {"ut", 0},          {"z", 0},          {"+05:30", 19800},
        {"+0530", 19800}, {"-00:00", 0},  {"-23:59", -86340}, {"+24:00", {}},    {"+05:60", {}},
        {"+5:30", {}},    {"05:30", {}},  {" +05:30", {}},    {"+05:30:00", {}}, {"+05-30", {}},
        {"", {}},         {"+0a:30", {}}, {"utcx", {}},
    };
    // A numeric offset needs a sign, two-digit hours to 23 and two-digit minutes to 59; the colon
    // is optional and spaces are not skipped. -23:59 gives -(23*3600 + 59*60) = -86340.
    for (const Case& c : cases)
        EXPECT_EQ(parse_offset(c.text), c.offset) << c.text;
    // Formatting is wider than parsing: -30 keeps its sign though the seconds are dropped, and
    // 90000 seconds print as 25 hours, past the +24:00 that parse_offset refuses.
    EXPECT_EQ(format_offset(-30), "-00:00");
    EXPECT_EQ(format_offset(90000), "+25:00");
    EXPECT_EQ(format_offset_compact(-28800), "-0800");
}

// TZ is read afresh on every lookup; a value that names no listed zone
// leaves the choice to the system's files, which always give a listed name.
TEST(TimeKernels, SystemZoneFollowsTz) {
    const char* saved = std::getenv("TZ");
    // The text is copied now because setenv may invalidate the pointer getenv gave; afterwards
    // saved only tells whether TZ was set.
    std::string before = saved ? saved : "";
    struct Case {
        const char* tz;
        const char* expected; // nullptr: whatever the system's files say
    } cases[] = {
        {"Asia/Tokyo", "Asia/Tokyo"},
        {":America/New_York", "America/New_York"},
        {"UTC", "UTC"},
        {"../../etc/passwd", nullptr},
        {"/etc/localtime", nullptr},
        {"EST5EDT,M3.2.0,M11.1.0", nullptr},
        {"", nullptr},
    };
    // The checks are EXPECT so that a failure does not return before TZ is put back. The leading
    // colon of the second value is not part of the zone name.
    for (const Case& c : cases) {
        ::setenv("TZ", c.tz, 1);
        std::string name = system_zone_name();
        if (c.expected)
            EXPECT_EQ(name, c.expected) << c.tz;
        else
            EXPECT_TRUE(name != c.tz && find_named_zone(name).has_value())
                << c.tz << " gave " << name;
    }
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
}

Value state(std::initializer_list<std::pair<const char*, Value>> entries,
            Kind kind = Kind::ReadOnlyDict) {
    auto* table = new DictBuffer();
    for (const auto& [key, value] : entries)
        table->entries.emplace(key, value);
    return make_dict(kind, table);
}

TEST(TimeKernels, TimeState) {
    TimeState plain = time_parts(state({{"epoch", Value::number(5)}})).value();
    EXPECT_EQ(plain.epoch, 5);
    EXPECT_EQ(plain.zone_name, "UTC");
    // A timezone that is no string counts as missing and falls back to UTC, whereas the epoch has
    // no fallback: the text "5" is not converted, and a missing epoch gives the same error.
    EXPECT_EQ(time_parts(state({{"epoch", Value::number(5)}, {"timezone", Value::number(1)}}))
                  .value()
                  .zone_name,
              "UTC");
    EXPECT_EQ(
        time_parts(state({{"epoch", Value::number(5)}, {"timezone", Value::string("Asia/Tokyo")}}))
            .value()
            .zone_name,
        "Asia/Tokyo");
    EXPECT_EQ(time_parts(state({{"epoch", Value::string("5")}})).error().display(),
              "runtime error: Time has invalid epoch");
    EXPECT_EQ(time_parts(state({})).error().display(), "runtime error: Time has invalid epoch");
    // The kind is checked too: the same valid entry in a writable Dict is refused with the error a
    // plain string gets.
    EXPECT_EQ(time_parts(state({{"epoch", Value::number(5)}}, Kind::Dict)).error().display(),
              "runtime error: Time has invalid internal value");
    EXPECT_EQ(time_parts(Value::string("x")).error().display(),
              "runtime error: Time has invalid internal value");
}

TEST(TimeKernels, TimeObjectsForOtherModules) {
    Value made = time_object(86400.5);
    ASSERT_TRUE(made.is(Kind::Object));
    TimeState read = time_parts(made.as<ObjectValue>()->base).value();
    EXPECT_EQ(read.epoch, 86400.5);
    // "+00:00" and not the "UTC" that a missing timezone gives, so the object's state names its
    // zone itself.
    EXPECT_EQ(read.zone_name, "+00:00");
}

} // namespace
} // namespace tevo::stdlib::time
