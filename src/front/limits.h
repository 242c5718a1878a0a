#pragma once

#include <string_view>

namespace tevo {

// How deeply source constructs may nest: the parser's own recursion, the
// height of every syntax tree it returns, and templates inside template
// interpolations. Every later walk of a tree (passes, renderer, evaluator)
// recurses at most this deep, so the limit is chosen to fit a thread's
// stack comfortably even under AddressSanitizer.
inline constexpr int kMaxNestingDepth = 1000;

// The one text of a failure at that limit.
inline constexpr std::string_view kNestingTooDeep = "nesting is deeper than 1000 levels";
static_assert(kMaxNestingDepth == 1000, "kNestingTooDeep names the limit");

} // namespace tevo
