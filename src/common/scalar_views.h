#pragma once

// How a scalar reads as a truth and as text. One definition for the value
// at run time and for the literal the optimiser folds, so that folding can
// never disagree with evaluation.

#include <string_view>

namespace tevo {

// Every number but zero is true; NaN is not zero.
constexpr bool number_truth(double number) {
    return number != 0;
}

// A text (or byte string) is true unless it is empty.
constexpr bool text_truth(std::string_view text) {
    return !text.empty();
}

constexpr std::string_view boolean_text(bool value) {
    return value ? "true" : "false";
}

// Null is false and reads as the empty text.
constexpr bool null_truth = false;
constexpr std::string_view null_text = {};

} // namespace tevo
