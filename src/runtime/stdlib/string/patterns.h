#pragma once

// The pattern argument of search, matches, replace and split: a Regexp
// gives its own pattern and flags, any other value its display text as
// the pattern with no flags.

#include "runtime/runtime.h"

#include <string>

namespace tevo::stdlib::string {

struct PatternArgument {
    std::string pattern;
    std::string flags;
};

Result<PatternArgument> pattern_argument(Runtime& runtime, const Value& argument);

} // namespace tevo::stdlib::string
