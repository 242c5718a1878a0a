#include "common/text_limits.h"

#include <fmt/format.h>

namespace tevo {

TevoCoreError text_too_large(std::string_view operation) {
    return TevoCoreError::runtime(
        fmt::format("{}() result is too large: more than {} bytes", operation, kMaxBuiltTextBytes));
}

TevoCoreError concatenation_too_large() {
    return TevoCoreError::runtime(
        fmt::format("concatenation result is too large: more than {} bytes", kMaxBuiltTextBytes));
}

} // namespace tevo
