#pragma once

// The contract with the loadable zone-rules module. The calendar library's
// zone layer is a C++ shared library that brings a second C++ runtime with
// it; loaded with the program it cost every script, even `say 1;`, several
// times the rest of its start-up in symbol lookups. So it lives in a module
// of ours, loaded at the first named zone. Only plain C types cross this
// boundary, and no exception does.

#include <cstddef>
#include <cstdint>

extern "C" {

// One zone's rules, owned by the module for the life of the process.
struct TevoZoneRules;

struct TevoZoneRulesApi {
    uint32_t version;
    // The rules of a zone by its exact name, or null when the library has
    // none.
    const TevoZoneRules* (*locate)(const char* name, size_t length);
    // The offset east of UTC, in seconds, at a UTC instant; false when the
    // library could not read it.
    bool (*offset_at)(const TevoZoneRules* rules, int64_t utc, int32_t* offset);
    // The offsets a local reading maps to: `count` 0 in a gap, 2 where the
    // clocks repeat (earlier instant first); false when unreadable.
    bool (*offsets_for_local)(const TevoZoneRules* rules, int64_t local, uint8_t* count,
                              int32_t offsets[2]);
};

inline constexpr uint32_t kTevoZoneRulesApiVersion = 1;
inline constexpr const char* kTevoZoneRulesEntry = "tevo_zone_rules_api";

const TevoZoneRulesApi* tevo_zone_rules_api(void);
}
