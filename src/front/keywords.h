#pragma once

// The statement keywords the parser resolves, so that nothing after it
// compares their texts. Each enumeration lists its words in the order of
// its spellings; the spelling is only for text made for a person (the
// renderer, messages).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tevo {

// The binding word of a declaration: "let" or "const".
enum class BindingKeyword : uint8_t { Let, Const };
// The word of a postfix or import condition.
enum class ConditionKeyword : uint8_t { If, Unless };
// Whether what a condition guards runs, given the truth of its test.
inline bool condition_lets_run(ConditionKeyword keyword, bool truth) {
    return truth == (keyword == ConditionKeyword::If);
}
// "next" and "continue" both go on with the loop; only "continue" also
// ends a switch case outside a loop.
enum class LoopControlKeyword : uint8_t { Next, Continue, Last };
// The statements that write their arguments or check them.
enum class OutputKeyword : uint8_t { Say, Print, Warn, Assert, Debug };

inline constexpr std::string_view kBindingSpellings[] = {"let", "const"};
inline constexpr std::string_view kConditionSpellings[] = {"if", "unless"};
inline constexpr std::string_view kLoopControlSpellings[] = {"next", "continue", "last"};
inline constexpr std::string_view kOutputSpellings[] = {"say", "print", "warn", "assert", "debug"};

constexpr std::span<const std::string_view> spellings_of(BindingKeyword) {
    return kBindingSpellings;
}
constexpr std::span<const std::string_view> spellings_of(ConditionKeyword) {
    return kConditionSpellings;
}
constexpr std::span<const std::string_view> spellings_of(LoopControlKeyword) {
    return kLoopControlSpellings;
}
constexpr std::span<const std::string_view> spellings_of(OutputKeyword) {
    return kOutputSpellings;
}

template <typename Keyword>
constexpr std::string_view spelling(Keyword keyword) {
    return spellings_of(keyword)[static_cast<size_t>(keyword)];
}

constexpr std::string_view binding_spelling(bool is_const) {
    return spelling(is_const ? BindingKeyword::Const : BindingKeyword::Let);
}

} // namespace tevo
