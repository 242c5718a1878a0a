/*
 * Supplies the random numbers of Math.rand. The first call in an interpreter fills four 64-bit
 * words from the operating system and stores the generator in the runtime's library state; later
 * calls advance that same state. A draw lies in [0, 1) and is multiplied by the argument if there
 * is one.
 */
#include "runtime/stdlib/math/random.h"

#include "common/os_error.h"
#include "runtime/stdlib/math/math_library.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <sys/random.h>

namespace tevo::stdlib::math {

Result<RandomGenerator> RandomGenerator::seeded() {
    RandomGenerator generator;
    auto* bytes = reinterpret_cast<unsigned char*>(generator.m_state);
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from where it stopped.
    while (filled < sizeof generator.m_state) {
        ssize_t got = getrandom(bytes + filled, sizeof generator.m_state - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return TevoCoreError::runtime(
                fmt::format("random failed: {}", os_error_description(errno)));
        }
        filled += static_cast<size_t>(got);
    }
    // The one state the generator never leaves.
    if ((generator.m_state[0] | generator.m_state[1] | generator.m_state[2] |
         generator.m_state[3]) == 0)
        generator.m_state[0] = 1;
    return generator;
}

uint64_t RandomGenerator::next() {
    uint64_t* s = m_state;
    uint64_t result = std::rotl(s[1] * 5, 7) * 9;
    // Taken before s[1] changes below; the order of these steps defines the sequence.
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return result;
}

namespace {

// The interpreter's generator, once it is seeded.
struct RandomState {
    std::optional<RandomGenerator> generator;
};

} // namespace

Result<RandomGenerator*> random_generator(NativeRuntime& runtime) {
    auto& state = runtime.library_states().get<RandomState>();
    // When seeding fails, TRY returns before the assignment, so the next call tries again.
    if (!state.generator)
        state.generator = TRY(RandomGenerator::seeded());
    return &*state.generator;
}

Result<Value> rand(NativeCall& call) {
    Positional& arguments = call.positional();
    TRY(expect_count_worded(arguments.size(), 0, 1,
                            [] { return std::string("rand() expects zero or one arguments"); }));
    // Drawn before the argument is converted, so a failed conversion still uses up a draw.
    RandomGenerator* generator = TRY(random_generator(call.runtime));
    double draw = generator->next_unit();
    if (arguments.empty())
        return Value::number(draw);
    double factor = TRY(call.runtime.value_to_number(arguments[0]));
    return Value::number(draw * factor);
}

} // namespace tevo::stdlib::math
