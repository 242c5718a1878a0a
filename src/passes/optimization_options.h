#pragma once

#include "common/text_limits.h"

#include <cstddef>
#include <cstdint>

namespace tevo {

// Which optimisation passes (numbered 0 to 11) run, and the level they were
// chosen by.
class OptimizationOptions {
public:
    // Levels 1 to 3 enable passes 0, 1, 3, 4, 6 and 9; levels 2 and 3 add
    // 5, 7 and 8; level 3 adds 10 and 11. Level 0 and every level above 3
    // enable nothing.
    static OptimizationOptions for_level(uint8_t level);

    bool enables(uint8_t pass) const { return pass < 16 && (m_passes >> pass) & 1; }
    // The same options with one pass added or removed (for sets that no
    // level selects, and for the optimiser's second walk).
    OptimizationOptions with(uint8_t pass) const {
        OptimizationOptions copy = *this;
        if (pass < 16)
            copy.m_passes |= static_cast<uint16_t>(1u << pass);
        return copy;
    }
    OptimizationOptions without(uint8_t pass) const {
        OptimizationOptions copy = *this;
        if (pass < 16)
            copy.m_passes &= static_cast<uint16_t>(~(1u << pass));
        return copy;
    }
    uint8_t level() const { return m_level; }
    bool enables_any() const { return m_passes != 0; }

private:
    uint16_t m_passes = 0;
    uint8_t m_level = 0;
};

// What the front-end entry runs after parsing.
struct CompileOptions {
    OptimizationOptions optimization;
    // The runtime policy's largest text: folding builds no longer text, and
    // leaves such a concatenation to evaluation, which refuses it.
    size_t largest_text = kDefaultLargestText;
    bool validate = false;
    bool infer = false;
};

} // namespace tevo
