/*
 * Words the runtime errors for results that outgrow a limit; the comparison with the limit, and
 * the throwing, are left to the caller.
 */
#include "common/text_limits.h"

#include <fmt/format.h>

namespace tevo {

TevoCoreError text_too_large(std::string_view operation, size_t limit) {
    return TevoCoreError::runtime(
        fmt::format("{}() result is too large: more than {} bytes", operation, limit));
}

TevoCoreError concatenation_too_large(size_t limit) {
    return TevoCoreError::runtime(
        fmt::format("concatenation result is too large: more than {} bytes", limit));
}

} // namespace tevo
