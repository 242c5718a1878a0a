#pragma once

// What a compiled zone file (TZif, version 2 or later) says about the
// instants after its table of transitions: its footer's rule governs from
// the last transition on. The calendar library's zone layer reads only the
// table, and keeps the last offset for ever after it.

#include "runtime/stdlib/time/calendar.h"
#include "runtime/stdlib/time/posix_zone_rule.h"

#include <optional>
#include <string>

namespace tevo::stdlib::time {

struct ZoneFileTail {
    CalendarSeconds last_transition;
    PosixZoneRule rule;
};

// Nothing for a file that cannot be read, is no TZif file of version 2 or
// later, has no transition, or whose footer holds no rule this reads.
std::optional<ZoneFileTail> read_zone_file_tail(const std::string& path);

} // namespace tevo::stdlib::time
