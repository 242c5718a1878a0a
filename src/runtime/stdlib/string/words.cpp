// The naming styles: title, snake, kebab and camel, all made from the
// words of the text.

#include "runtime/stdlib/string/words.h"

#include "common/text_case.h"
#include "common/utf8.h"
#include "runtime/stdlib/string/arguments.h"
#include "runtime/stdlib/string/functions.h"

#include <optional>
#include <unicode/uchar.h>

namespace tevo::stdlib::string {

namespace {

// Other characters belong to words but take no part in a boundary: in "a1B" the "B" follows an
// Other, so the text stays the one word "a1b".
enum class CharClass : uint8_t { Separator, Upper, Lower, Other };

// ASCII is settled by plain ranges, and the ICU property lookups run just for characters from 0x80
// up. Separators are ASCII too, so a no-break space (U+00A0) is Other and stays inside its word.
CharClass class_of(char32_t c) {
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z')
            return CharClass::Upper;
        if (c >= 'a' && c <= 'z')
            return CharClass::Lower;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-' || c == '_')
            return CharClass::Separator;
        return CharClass::Other;
    }
    if (u_isUUppercase(static_cast<UChar32>(c)))
        return CharClass::Upper;
    if (u_isULowercase(static_cast<UChar32>(c)))
        return CharClass::Lower;
    return CharClass::Other;
}

// The character that starts at byte `at`; `end` is set to the byte after
// it. An ill-formed sequence reads as U+FFFD.
char32_t decode_at(std::string_view text, size_t at, size_t& end) {
    // `at` must be below text.size(), since the byte is read unchecked.
    char32_t c = static_cast<unsigned char>(text[at]);
    end = at + 1;
    if (c < 0x80)
        return c;
    // decode_next moves the position it is given, so `end` goes back to the start of the character
    // first. for_each_word continues from `end`, so it relies on this moving forward for
    // ill-formed bytes too.
    end = at;
    if (!utf8::decode_next(text, end, c))
        c = utf8::kReplacementCharacter;
    return c;
}

// Calls `word` with each word, unlowered, in order. Looks at each character
// with the one before it and the one after it.
template <typename Word>
void for_each_word(std::string_view text, Word&& word) {
    size_t word_start = 0;
    bool in_word = false;
    // Does nothing outside a word, so leading, trailing and repeated separators produce no empty
    // words.
    auto end_word = [&](size_t end) {
        if (in_word)
            word(text.substr(word_start, end - word_start));
        in_word = false;
    };

    std::optional<CharClass> previous;
    size_t at = 0;
    size_t after = 0;
    // For empty text the class is a mere placeholder, as the loop does not run. Otherwise `after`
    // now marks the second character.
    CharClass current = text.empty() ? CharClass::Separator : class_of(decode_at(text, 0, after));
    while (at < text.size()) {
        // Stays empty at the last character. An empty optional is not equal to Lower, so a closing
        // run of capitals such as "XML" is not cut before its last letter.
        std::optional<CharClass> next;
        size_t next_after = after;
        if (after < text.size())
            next = class_of(decode_at(text, after, next_after));
        if (current == CharClass::Separator) {
            end_word(at);
        } else {
            // In "XMLParser", "M" and "L" follow a capital but have a capital next, so they stay;
            // "P" follows "L" and has "a" next, so it starts a word. In "fooBar", "B" starts one
            // because "o" is small.
            bool boundary = current == CharClass::Upper && previous &&
                            (*previous == CharClass::Lower ||
                             (*previous == CharClass::Upper && next == CharClass::Lower));
            if (boundary)
                end_word(at);
            // A boundary has just cleared in_word, so the same character that ended one word opens
            // the next.
            if (!in_word) {
                word_start = at;
                in_word = true;
            }
        }
        // Shifts the window by one character, so each is decoded once. At the last one `at`
        // becomes text.size() and the loop ends, leaving the stale `current` unread.
        previous = current;
        at = after;
        after = next_after;
        if (next)
            current = *next;
    }
    // A word that reaches the end of the text has no separator or boundary after it to close it.
    end_word(text.size());
}

// Works byte by byte: the bytes of a longer UTF-8 character lie outside A to Z and are copied as
// they are.
void append_lowered(std::string& out, std::string_view word) {
    for (char c : word)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The words lowered, each joined to the one before it by `joint`; with
// `capitalise`, every word from `first_capitalised` on through title_word.
Result<Value> restyle(NativeRuntime& runtime, const Value& argument, std::string_view joint,
                      bool capitalise, size_t first_capitalised) {
    // The words passed to the lambda are views into this value's text, so it has to outlive the
    // walk.
    Value text = TRY(text_argument(runtime, argument));
    std::string out;
    out.reserve(text.text().size());
    std::string lowered;
    size_t count = 0;
    for_each_word(text.text(), [&](std::string_view word) {
        if (count > 0)
            out += joint;
        // `count` is the index of the current word. For "foo_bar", camel passes 1 and gets
        // "fooBar", while title passes 0 and gets "Foo Bar".
        if (capitalise && count >= first_capitalised) {
            // Lowered before the title step, which changes just the first character: "XML" becomes
            // "xml", then "Xml". The buffer is reused from word to word.
            lowered.clear();
            append_lowered(lowered, word);
            append_title_word(out, lowered);
        } else {
            append_lowered(out, word);
        }
        ++count;
    });
    return Value::string(std::move(out));
}

} // namespace

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    for_each_word(text, [&](std::string_view word) {
        std::string lowered;
        append_lowered(lowered, word);
        words.push_back(std::move(lowered));
    });
    return words;
}

void append_title_word(std::string& out, std::string_view word) {
    if (word.empty())
        return;
    auto first = static_cast<unsigned char>(word[0]);
    if (first < 0x80) {
        out +=
            first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : static_cast<char>(first);
        out += word.substr(1);
        return;
    }
    // Takes in the continuation bytes, so upper_case receives one whole character. The mapping may
    // change its byte length, which is why the result is appended and not written in place.
    size_t rest = 1;
    while (rest < word.size() && !utf8::starts_scalar(word[rest]))
        ++rest;
    out += upper_case(word.substr(0, rest));
    out += word.substr(rest);
}

Result<Value> title(NativeRuntime& runtime, Positional& arguments) {
    return restyle(runtime, arguments[0], " ", true, 0);
}

Result<Value> snake(NativeRuntime& runtime, Positional& arguments) {
    return restyle(runtime, arguments[0], "_", false, 0);
}

Result<Value> kebab(NativeRuntime& runtime, Positional& arguments) {
    return restyle(runtime, arguments[0], "-", false, 0);
}

Result<Value> camel(NativeRuntime& runtime, Positional& arguments) {
    return restyle(runtime, arguments[0], "", true, 1);
}

} // namespace tevo::stdlib::string
