#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevo {

// The verdict on a test script's standard output, read as a small subset of
// TAP: one top-level plan line, "ok" and "not ok" lines with TODO and SKIP
// directives; indented lines are not looked at.
struct TapResult {
    std::optional<std::string> message; // present when the plan is wrong
    bool passed = false;
};

TapResult analyse_tap(std::string_view output);

// Whether a line carries the directive ("TODO" or "SKIP") as the first word
// of a piece after a "#".
bool has_tap_directive(std::string_view line, std::string_view directive);

} // namespace tevo
