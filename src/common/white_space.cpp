#include "common/white_space.h"

#include "common/utf8.h"

#include <unicode/uchar.h>

namespace tevo {

namespace {

// Tab, line feed, vertical tab, form feed, carriage return and blank: the
// ASCII members of the property.
bool is_ascii_white_space(unsigned char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// The length of the blank character that starts at `i`, or 0.
size_t blank_at(std::string_view text, size_t i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80)
        return is_ascii_white_space(byte) ? 1 : 0;
    size_t next = i;
    char32_t c;
    if (!utf8::decode_next(text, next, c) || !is_white_space(c))
        return 0;
    return next - i;
}

// The length of the blank character that ends just before `end`, or 0.
size_t blank_before(std::string_view text, size_t end) {
    auto byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80)
        return is_ascii_white_space(byte) ? 1 : 0;
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && !utf8::starts_scalar(text[start]))
        --start;
    size_t next = start;
    char32_t c;
    if (!utf8::decode_next(text, next, c) || next != end || !is_white_space(c))
        return 0;
    return end - start;
}

} // namespace

bool is_white_space(char32_t c) {
    if (c < 0x80)
        return is_ascii_white_space(static_cast<unsigned char>(c));
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = blank_at(text, begin);
        if (length == 0)
            break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t length = blank_before(text, end);
        if (length == 0)
            break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

} // namespace tevo
