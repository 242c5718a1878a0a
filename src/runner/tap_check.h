#pragma once

#include <cstdint>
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

// The same verdict over output that arrives in pieces: only the line not
// yet ended is kept, so the check's memory stays flat however much is read.
class TapCheck {
public:
    void feed(std::string_view output);
    TapResult finish();

private:
    void check_line(std::string_view line);

    std::string m_partial_line;
    std::optional<uint64_t> m_plan;
    uint64_t m_count = 0;
    bool m_failed = false;
    std::optional<std::string> m_message;
};

// Whether a line carries the directive ("TODO" or "SKIP") as the first word
// of a piece after a "#".
bool has_tap_directive(std::string_view line, std::string_view directive);

} // namespace tevo
