#pragma once

// Zones and the two conversions between an instant (seconds since
// 1970-01-01T00:00:00 UTC, fractions included) and its wall-clock reading.

#include "runtime/stdlib/time/calendar.h"
#include "runtime/stdlib/time/zone_database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::time {

// A fixed offset from UTC or a named zone of the database, made again from
// its name wherever it is needed.
class Zone {
public:
    // The zone a name stands for: aliases ("", "Z", "GMT", "local"), fixed
    // offsets and the database's names; "Unknown timezone '{}'" otherwise.
    static Result<Zone> parse(std::string_view text);

    bool is_fixed() const { return m_named.name.empty(); }
    // The canonical name: '+05:30' for a fixed zone, the database's
    // spelling for a named one.
    std::string_view name() const;

    // The offset east of UTC at an instant; "Time out of range" for an
    // instant the calendar cannot read.
    Result<int32_t> offset_at(double epoch) const;
    // The reading of an instant in the zone, whole seconds (fraction 0),
    // and the offset in force then; "Time out of range" as above, also for
    // a reading that the offset carries out of the calendar.
    struct Reading {
        WallParts parts;
        int32_t offset;
    };
    Result<Reading> read(double epoch) const;
    Result<WallParts> wall_parts(double epoch) const { return TRY(read(epoch)).parts; }
    // The instant (whole seconds) of a local reading, if the zone has one:
    // the earlier of two where the clocks repeat an hour.
    Result<std::optional<CalendarSeconds>> instant_of_local(CalendarSeconds local) const;

private:
    explicit Zone(NamedZone named) : m_named(named) {}
    explicit Zone(int32_t offset);

    NamedZone m_named{};
    int32_t m_offset = 0;
    char m_fixed_name[8] = {};
};

// The offset a numeric zone text stands for: "UTC", "GMT", "UT", "Z" in
// any case, or a sign, two-digit hours below 24, an optional colon and
// two-digit minutes below 60. Nothing for any other text.
std::optional<int32_t> parse_offset(std::string_view text);
// '+05:30'; leftover seconds are dropped.
std::string format_offset(int64_t offset);
// '+0530'.
std::string format_offset_compact(int64_t offset);

// The instant whose reading in the zone is `parts` (fraction included): a
// reading the zone skips moves forward minute by minute, keeping its
// seconds, to the first that exists; "Invalid local time" when none does
// within 180 minutes.
Result<double> same_wall_epoch(const WallParts& parts, const Zone& zone);

} // namespace tevo::stdlib::time
