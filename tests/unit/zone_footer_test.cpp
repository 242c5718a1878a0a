// Zones past their files' tables of transitions, where the footer's rule
// governs, against what the system's zdump says: offsets through the whole
// path of a named zone, both ways, and the rule's abbreviations and
// daylight flags.

#include "common/process_environment.h"
#include "runtime/platform/child_process.h"
#include "runtime/platform/pipe_traffic.h"
#include "runtime/stdlib/time/posix_zone_rule.h"
#include "runtime/stdlib/time/zone.h"
#include "runtime/stdlib/time/zone_file_tail.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>

namespace tevo::stdlib::time {
namespace {

// One moment that zdump -v lists: an instant and the time in force then.
struct Listed {
    CalendarSeconds instant;
    std::string abbreviation;
    bool is_daylight;
    int32_t offset;
};

uint32_t month_number(std::string_view name) {
    constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return static_cast<uint32_t>(std::find(std::begin(kMonths), std::end(kMonths), name) -
                                 kMonths) +
           1;
}

// zdump -v -c FIRST,LAST of a zone name or a TZ text, in the order listed:
// each transition as the second before it and the second it happens.
std::vector<Listed> zdump(const std::string& zone, int first_year, int last_year) {
    platform::ChildSpec spec;
    spec.argv = {"zdump", "-v", "-c", fmt::format("{},{}", first_year, last_year), zone};
    spec.environment = process_environment::entries();
    platform::SpawnedChild child = platform::spawn_child(spec).release_value();
    std::string output;
    std::string errors;
    platform::exchange_with(child, "", platform::InputUse::AllOfIt, output, errors);
    EXPECT_EQ(child.process.wait_status(), 0) << errors;

    // "ZONE  Sun Mar 14 06:59:59 2038 UT = Sun Mar 14 01:59:59 2038 EST isdst=0 gmtoff=-18000"
    std::vector<Listed> listed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with("NULL"))
            continue;
        std::istringstream fields(line);
        std::string name, weekday, month, clock, ut, equals, local_weekday, local_month, local_day,
            local_clock, local_year, abbreviation, daylight, offset;
        uint32_t day = 0;
        int32_t year = 0;
        fields >> name >> weekday >> month >> day >> clock >> year >> ut >> equals >>
            local_weekday >> local_month >> local_day >> local_clock >> local_year >>
            abbreviation >> daylight >> offset;
        WallParts parts{0,
                        year,
                        month_number(month),
                        day,
                        static_cast<uint32_t>(std::stoi(clock.substr(0, 2))),
                        static_cast<uint32_t>(std::stoi(clock.substr(3, 2))),
                        static_cast<uint32_t>(std::stoi(clock.substr(6, 2)))};
        listed.push_back(
            Listed{naive_from_parts(parts).value(), abbreviation, daylight == "isdst=1",
                   static_cast<int32_t>(std::stol(offset.substr(offset.find('=') + 1)))});
    }
    return listed;
}

// The listed moments, and from `from_year` on the 15th of every month at
// noon UTC with the time in force then.
std::vector<Listed> with_monthly_samples(std::vector<Listed> listed, int32_t from_year,
                                         int32_t to_year) {
    std::vector<Listed> samples = listed;
    for (int32_t year = from_year; year <= to_year; ++year)
        for (uint32_t month = 1; month <= 12; ++month) {
            CalendarSeconds instant =
                naive_from_parts(WallParts{0, year, month, 15, 12, 0, 0}).value();
            auto after = std::upper_bound(
                listed.begin(), listed.end(), instant,
                [](CalendarSeconds at, const Listed& l) { return at < l.instant; });
            if (after == listed.begin())
                continue;
            Listed in_force = after[-1];
            in_force.instant = instant;
            samples.push_back(in_force);
        }
    return samples;
}

std::string described(const ZonePeriod& period, CalendarSeconds instant) {
    return fmt::format("{} {} {} at {}", period.abbreviation, period.is_daylight, period.offset,
                       instant);
}
std::string described(const Listed& listed) {
    return fmt::format("{} {} {} at {}", listed.abbreviation, listed.is_daylight, listed.offset,
                       listed.instant);
}

constexpr const char* kZones[] = {"America/New_York",  "Europe/London",   "Australia/Lord_Howe",
                                  "America/Sao_Paulo", "Pacific/Chatham", "Europe/Dublin",
                                  "America/St_Johns"};

TEST(ZoneFooter, OffsetsAndAbbreviationsMatchTheSystemThrough2100) {
    for (const char* name : kZones) {
        SCOPED_TRACE(name);
        Zone zone = Zone::parse(name).release_value();
        std::optional<ZoneFileTail> tail =
            read_zone_file_tail(fmt::format("/usr/share/zoneinfo/{}", name));
        ASSERT_TRUE(tail.has_value());
        // From before the last transition of the table to the end of 2100.
        std::vector<Listed> listed = zdump(name, 2015, 2101);
        for (const Listed& expected : with_monthly_samples(listed, 2038, 2100)) {
            EXPECT_EQ(zone.offset_at(static_cast<double>(expected.instant)).value(),
                      expected.offset)
                << described(expected);
            if (expected.instant > tail->last_transition) {
                EXPECT_EQ(described(tail->rule.period_at(expected.instant), expected.instant),
                          described(expected));
            }
        }
    }
}

// The offsets a local reading maps to, "gap", or both where it repeats.
std::string local_offsets(const NamedZone& zone, CalendarSeconds local) {
    LocalOffsets found = zone_offsets_for_local(zone, local).value();
    if (found.count == 0)
        return "gap";
    return found.count == 1 ? fmt::format("{}", found.offsets[0])
                            : fmt::format("{} {}", found.offsets[0], found.offsets[1]);
}

TEST(ZoneFooter, LocalReadingsAroundEachChangeMatchTheSystem) {
    for (const char* name : kZones) {
        SCOPED_TRACE(name);
        NamedZone zone = find_named_zone(name).value();
        std::vector<Listed> listed = zdump(name, 2038, 2101);
        for (size_t i = 0; i + 1 < listed.size(); i += 2) {
            int32_t before = listed[i].offset;
            int32_t after = listed[i + 1].offset;
            CalendarSeconds change = listed[i + 1].instant;
            // The readings of the second before and of the change, and those
            // between them: skipped when the clocks go forward, repeated
            // (the earlier instant's offset first) when they go back.
            CalendarSeconds early = change + std::min(before, after);
            CalendarSeconds late = change + std::max(before, after);
            std::string between = after > before ? "gap" : fmt::format("{} {}", before, after);
            EXPECT_EQ(local_offsets(zone, early - 1), fmt::format("{}", before)) << change;
            EXPECT_EQ(local_offsets(zone, early), between) << change;
            EXPECT_EQ(local_offsets(zone, late - 1), between) << change;
            EXPECT_EQ(local_offsets(zone, late), fmt::format("{}", after)) << change;
        }
    }
}

// TZ texts in the forms a footer may take, each against the system's
// reading of the same text.
TEST(ZoneFooter, RuleFormsMatchTheSystem) {
    for (const char* text : {
             "EST5EDT,M3.2.0,M11.1.0",
             "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
             "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
             "IST-1GMT0,M10.5.0,M3.5.0/1",
             "NST3:30NDT,M3.2.0,M11.1.0",
             "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
             "IST-2IDT,M3.4.4/26,M10.5.0",
             "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
             "EST5EDT,J60/2,300/-1",
             "XXX-5YYY-6,J59,J60",
             "<+03>-3<+04>,0/26,J365/25",
             "AAA3BBB,M3.5.0/-1,M10.5.0/167",
             "STD+12:30:15DST+11,M1.1.0/0,M12.5.6/12",
             "<-03>3",
         }) {
        SCOPED_TRACE(text);
        std::optional<PosixZoneRule> rule = PosixZoneRule::parse(text);
        ASSERT_TRUE(rule.has_value());
        for (const Listed& expected : with_monthly_samples(zdump(text, 2038, 2045), 2038, 2044))
            EXPECT_EQ(described(rule->period_at(expected.instant), expected.instant),
                      described(expected));
    }
}

TEST(ZoneFooter, TextsThatAreNoRule) {
    for (const char* text :
         {"", "EST", "5", "<>5", "<+03-3", "EST25", "EST5:60", "EST5EDT", "EST5EDT,M3.2.0",
          "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.2.7,M11.1.0",
          "EST5EDT,J0,J365", "EST5EDT,366,0", "EST5EDT,M3.2.0/168,M11.1.0",
          "EST5EDT,M3.2.0,M11.1.0,", "EST5 EDT,M3.2.0,M11.1.0"})
        EXPECT_FALSE(PosixZoneRule::parse(text).has_value()) << text;
}

} // namespace
} // namespace tevo::stdlib::time
