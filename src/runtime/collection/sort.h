#pragma once

// A stable merge sort that asks only "must b come before a?" and relies
// on nothing about the answers: a comparator that contradicts itself,
// cannot order NaN or fails (its caller turns a failure into "no") still
// yields a permutation of the input after O(n log n) questions, since
// every merge step moves each element exactly once.

#include <cstddef>
#include <utility>
#include <vector>

namespace tevo::collection {

// `before(a, b)` answers whether a must come before b; of two elements
// for which the answer is no, the earlier one stays first.
template <typename T, typename Before>
void merge_sort(std::vector<T>& items, Before&& before) {
    const size_t n = items.size();
    if (n < 2)
        return;
    std::vector<T> spare(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &spare;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t low = 0; low < n; low += 2 * width) {
            size_t middle = std::min(low + width, n);
            size_t high = std::min(low + 2 * width, n);
            size_t left = low;
            size_t right = middle;
            size_t out = low;
            while (left < middle && right < high) {
                if (before((*from)[right], (*from)[left]))
                    (*to)[out++] = std::move((*from)[right++]);
                else
                    (*to)[out++] = std::move((*from)[left++]);
            }
            while (left < middle)
                (*to)[out++] = std::move((*from)[left++]);
            while (right < high)
                (*to)[out++] = std::move((*from)[right++]);
        }
        std::swap(from, to);
    }
    if (from != &items)
        items = std::move(*from);
}

} // namespace tevo::collection
