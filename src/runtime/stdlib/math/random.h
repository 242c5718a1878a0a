#pragma once

// The generator behind Math.rand, one per interpreter: xoshiro256**,
// seeded from the operating system's random source at first use. Fast
// and uniform, not for secrets (std/secure is).

#include "common/result.h"

#include <cstdint>

namespace tevo::stdlib {
class NativeRuntime;
}

namespace tevo::stdlib::math {

class RandomGenerator {
public:
    // "random failed: {}" when the operating system gives no seed.
    static Result<RandomGenerator> seeded();

    uint64_t next();
    // A uniform draw from [0, 1) with 53 random bits.
    double next_unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    uint64_t m_state[4] = {};
};

// The interpreter's generator, seeded at first use.
Result<RandomGenerator*> random_generator(NativeRuntime& runtime);

} // namespace tevo::stdlib::math
