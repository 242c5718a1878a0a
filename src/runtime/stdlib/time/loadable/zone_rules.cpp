// The loadable zone-rules module: the calendar library's zone layer behind
// the plain C table of zone_rules_abi.h.

#include "runtime/stdlib/time/zone_rules_abi.h"

#include <chrono>
#include <date/tz.h>
#include <exception>
#include <string_view>

namespace {

// The handle is the date library's own time_zone pointer under an opaque type, so only a pointer
// that came from locate may be cast back here.
const date::time_zone* rules_of(const TevoZoneRules* rules) {
    return reinterpret_cast<const date::time_zone*>(rules);
}

const TevoZoneRules* locate(const char* name, size_t length) {
    // locate_zone throws for a name it can't find. Callers come in through a C table, so the
    // exception ends here and becomes a null handle.
    try {
        return reinterpret_cast<const TevoZoneRules*>(
            date::locate_zone(std::string_view(name, length)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool offset_at(const TevoZoneRules* rules, int64_t utc, int32_t* offset) {
    try {
        date::sys_info info =
            rules_of(rules)->get_info(date::sys_seconds{std::chrono::seconds{utc}});
        *offset = static_cast<int32_t>(info.offset.count());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool offsets_for_local(const TevoZoneRules* rules, int64_t local, uint8_t* count,
                       int32_t offsets[2]) {
    try {
        date::local_info info =
            rules_of(rules)->get_info(date::local_seconds{std::chrono::seconds{local}});
        // Both offsets are written before the result is looked at. Only the first count entries
        // answer the reading: two when clocks repeat, the earlier instant's first.
        offsets[0] = static_cast<int32_t>(info.first.offset.count());
        offsets[1] = static_cast<int32_t>(info.second.offset.count());
        switch (info.result) {
        case date::local_info::unique: *count = 1; break;
        case date::local_info::ambiguous: *count = 2; break;
        // A reading the clocks skip counts 0 and still returns true; false is kept for a lookup
        // that threw.
        default: *count = 0; break;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

constexpr TevoZoneRulesApi kApi{kTevoZoneRulesApiVersion, locate, offset_at, offsets_for_local};

} // namespace

extern "C" __attribute__((visibility("default"))) const TevoZoneRulesApi*
tevo_zone_rules_api(void) {
    return &kApi;
}
