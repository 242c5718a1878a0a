#pragma once

// Sixteen bytes built in two registers and written with one store: a copy
// that reads them whole right after is not held up, as it is behind two
// narrower stores.

#include <cstdint>
#include <emmintrin.h>

namespace tevo {

// Writes `first` then `second`, each little-endian, to the sixteen bytes
// at `at` (no alignment needed).
inline void store_word_pair(void* at, uint64_t first, uint64_t second) {
    _mm_storeu_si128(static_cast<__m128i*>(at),
                     _mm_set_epi64x(static_cast<int64_t>(second), static_cast<int64_t>(first)));
}

} // namespace tevo
