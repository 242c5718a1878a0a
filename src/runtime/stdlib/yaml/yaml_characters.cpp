/*
 * Sorts the characters of a text in one forward pass, stopping at the first fault but collecting
 * those that depend on quoting, and separately turns byte offsets into positions by counting from
 * the start.
 */
#include "runtime/stdlib/yaml/yaml_characters.h"

#include "common/utf8.h"

namespace tevo::stdlib::yaml {

namespace {

constexpr std::string_view kControl = "control characters are not allowed";

// U+0085 (next line) is left out of the C1 range, so it passes outside quotes too.
bool is_quoted_only(char32_t c) {
    return (c >= 0x80 && c <= 0x9F && c != 0x85) || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

CharacterScan scan_characters(std::string_view text) {
    CharacterScan scan;
    for (size_t i = 0; i < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++i;
            continue;
        }
        if (byte < 0x20) {
            if (byte != '\t' && byte != '\n' && byte != '\r') {
                scan.fault = CharacterFault{i, kControl};
                return scan;
            }
            ++i;
            continue;
        }
        if (byte == 0x7F) {
            scan.quoted_only.push_back({i, kControl});
            ++i;
            continue;
        }
        // Decoding moves `i` past the character, so its first byte's offset is kept for the
        // report.
        size_t start = i;
        char32_t c = 0;
        if (!utf8::decode_next(text, i, c)) {
            scan.fault = CharacterFault{start, "invalid UTF-8"};
            return scan;
        }
        if (is_quoted_only(c))
            scan.quoted_only.push_back(
                {start, c < 0xA0 ? kControl : "noncharacters are not allowed"});
    }
    return scan;
}

TextPosition position_at(std::string_view text, size_t offset) {
    TextPosition position;
    size_t end = std::min(offset, text.size());
    for (size_t i = 0; i < end; ++i) {
        char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++position.line;
            position.column = 0;
        } else if (c != '\r' && utf8::starts_scalar(c)) {
            ++position.column;
        }
    }
    return position;
}

} // namespace tevo::stdlib::yaml
