/*
 * Turns a level into a bit mask, bit n for pass n, built up by cumulative range tests.
 */
#include "passes/optimization_options.h"

#include <initializer_list>

namespace tevo {

OptimizationOptions OptimizationOptions::for_level(uint8_t level) {
    OptimizationOptions options;
    // Stored unclamped, so level 7 still reports 7 although its mask stays empty.
    options.m_level = level;
    auto enable = [&](std::initializer_list<int> passes) {
        for (int pass : passes)
            options.m_passes |= static_cast<uint16_t>(1u << pass);
    };
    if (level >= 1 && level <= 3)
        enable({0, 1, 3, 4, 6, 9});
    if (level >= 2 && level <= 3)
        enable({5, 7, 8});
    if (level == 3)
        enable({10, 11});
    return options;
}

} // namespace tevo
