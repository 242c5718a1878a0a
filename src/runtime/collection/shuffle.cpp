/*
 * Returns a shuffled copy of a list of values, leaving the input as it was. The shuffle walks from
 * the last position down and swaps each with one drawn at or below it, taking its numbers from a
 * buffer that getrandom refills whenever it runs out. If a refill fails, the error is returned in
 * place of the list.
 */
#include "common/os_error.h"
#include "runtime/collection/array.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sys/random.h>

namespace tevo::collection {

namespace {

// 64-bit draws from the operating system, fetched a batch at a time.
class RandomSource {
public:
    Result<uint64_t> next() {
        if (m_used == m_batch.size()) {
            TRY(refill());
            m_used = 0;
        }
        return m_batch[m_used++];
    }

private:
    Result<void> refill() {
        auto* bytes = reinterpret_cast<unsigned char*>(m_batch.data());
        size_t wanted = sizeof m_batch;
        size_t filled = 0;
        // getrandom may deliver fewer bytes than asked, or be interrupted by a signal before
        // delivering any, so the loop goes on until the batch is full.
        while (filled < wanted) {
            ssize_t got = getrandom(bytes + filled, wanted - filled, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return TevoCoreError::runtime(
                    fmt::format("random failed: {}", os_error_description(errno)));
            }
            filled += static_cast<size_t>(got);
        }
        return {};
    }

    std::array<uint64_t, 32> m_batch{};
    // Starts at the batch size, meaning used up, so the first draw refills; it must match the
    // array's length.
    size_t m_used = 32;
};

} // namespace

Result<std::vector<Value>> shuffled_values(std::span<const Value> items) {
    std::vector<Value> shuffled(items.begin(), items.end());
    RandomSource random;
    // Lists of zero or one element draw nothing.
    for (size_t i = shuffled.size(); i >= 2; --i) {
        uint64_t draw = TRY(random.next());
        // The remainder lies in 0 to i - 1: with i = 4, a draw of 10 gives j = 2, and positions 3
        // and 2 swap.
        size_t j = static_cast<size_t>(draw % i);
        std::swap(shuffled[i - 1], shuffled[j]);
    }
    return shuffled;
}

} // namespace tevo::collection
