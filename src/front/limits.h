#pragma once

namespace tevo {

// How deeply source constructs may nest (parentheses, blocks, templates in
// interpolations, prefix operators). Every walk of the tree (passes,
// renderer, evaluator) recurses at most this deep per node chain, so it is
// chosen to fit comfortably in a thread's stack even under AddressSanitizer.
inline constexpr int kMaxNestingDepth = 256;

} // namespace tevo
