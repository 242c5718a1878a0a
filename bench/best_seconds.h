#pragma once

// The best of several timed rounds of one step, for the codec benchmarks.

#include <algorithm>
#include <chrono>

template <typename Step>
double best_seconds(int rounds, Step step) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        step();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}
