#pragma once

// The Unicode White_Space property: what trimming, number conversion and
// the readers of outside text treat as blank.

#include <string_view>

namespace tevo {

bool is_white_space(char32_t c);

// The text without the White_Space characters at either end; inner ones
// stay. An ill-formed byte sequence is never blank, so trimming stops at it.
std::string_view trim_white_space(std::string_view text);

} // namespace tevo
