/*
 * Maps UTF-8 text to upper or lower case by way of ICU's UTF-16 strings, using the root locale,
 * and counts characters directly from the bytes.
 */
#include "passes/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tevo::passes {

namespace {

template <typename Map>
std::string map_case(std::string_view text, Map map) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    map(unicode);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace

std::string full_upper(std::string_view text) {
    return map_case(text, [](icu::UnicodeString& s) { s.toUpper(icu::Locale::getRoot()); });
}

std::string full_lower(std::string_view text) {
    return map_case(text, [](icu::UnicodeString& s) { s.toLower(icu::Locale::getRoot()); });
}

size_t count_scalar_values(std::string_view text) {
    size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9, so only C3 counts.
    for (char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

} // namespace tevo::passes
