#pragma once

// The IANA zone database: which names exist, the offsets a named zone
// gives, and the system's own zone. This is the one place that talks to the
// calendar library's zone layer, through the module it is loaded in.

#include "runtime/stdlib/time/calendar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::time {

// What the database holds for one zone; lives as long as the process.
struct ZoneRecord;

// A named zone of the database.
struct NamedZone {
    // The name exactly as the database spells it; lives as long as the
    // process.
    std::string_view name;
    const ZoneRecord* record;
};

// A zone by its exact, case-sensitive name. Only the Zone and Link names
// that tzdata lists count: a name never reaches the file system.
std::optional<NamedZone> find_named_zone(std::string_view name);

// The offset east of UTC, in seconds, that the zone gives a UTC instant
// within the calendar. After the last transition of its table, the rule of
// its file's footer governs.
Result<int32_t> zone_offset_at(const NamedZone& zone, CalendarSeconds utc);

// The offsets a zone gives a local reading: none in a gap the clocks skip,
// two where they repeat an hour (the earlier instant's first).
struct LocalOffsets {
    uint8_t count = 0;
    int32_t offsets[2] = {0, 0};
};
Result<LocalOffsets> zone_offsets_for_local(const NamedZone& zone, CalendarSeconds local);

// The system's zone as the C library finds it for local time: the TZ
// variable (a leading ":" dropped) when it names a listed zone, else where
// /etc/localtime leads below the zone directory, else /etc/timezone; "UTC"
// when none of them names one.
std::string system_zone_name();

} // namespace tevo::stdlib::time
