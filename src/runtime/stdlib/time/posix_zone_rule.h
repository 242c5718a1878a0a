#pragma once

// A zone's rule in the POSIX TZ form, "EST5EDT,M3.2.0,M11.1.0": standard
// time, and daylight time between two yearly changes. A zone file's footer
// gives one for the instants after its table of transitions.

#include "runtime/stdlib/time/calendar.h"
#include "runtime/stdlib/time/zone_database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::time {

// Standard or daylight time of a rule. Daylight time may be behind
// standard time: the data writes Irish winter time so.
struct ZonePeriod {
    std::string abbreviation;
    // East of UTC, in seconds.
    int32_t offset = 0;
    bool is_daylight = false;
};

class PosixZoneRule {
public:
    // A day of the year and the local time on it at which daylight time
    // starts or ends.
    struct Change {
        enum class Form : uint8_t { Julian, ZeroBased, MonthWeekDay };
        Form form = Form::MonthWeekDay;
        uint32_t month = 0;
        uint32_t week = 0;
        // The day of the year, or of the week for MonthWeekDay.
        uint32_t day = 0;
        // Seconds after the day's midnight, negative or past a day too.
        int32_t time = 7200;
    };

    // Names plain ("EST") or quoted ("<+0330>"); offsets [+-]hh[:mm[:ss]]
    // west of UTC, hours up to 24, daylight time's an hour ahead of
    // standard time's when not given; changes on a day Jn (1 to 365, 29
    // February never counted), n (0 to 365, counted) or Mm.w.d (day d,
    // Sunday 0, of week w of month m, week 5 the last), each at an optional
    // local time /[+-]hhh[:mm[:ss]] (02:00 when absent, hours up to 167).
    // Nothing for any other text, nor for a daylight name without changes.
    static std::optional<PosixZoneRule> parse(std::string_view text);

    const ZonePeriod& period_at(CalendarSeconds utc) const;
    // The offsets that give a local reading, as the zone database answers.
    LocalOffsets offsets_for_local(CalendarSeconds local) const;

private:
    ZonePeriod m_standard;
    std::optional<ZonePeriod> m_daylight;
    Change m_start;
    Change m_end;
};

} // namespace tevo::stdlib::time
