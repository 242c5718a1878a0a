/*
 * Turns labelled PEM blocks into DER bytes and writes DER back as PEM. Reading finds the BEGIN and
 * END markers in pem_blocks, cleans the text between them and passes it to the base64 decoder.
 * first_pem_block reads the whole text through pem_blocks, so a broken later block with the same
 * label fails it too. Nothing is kept between calls.
 */
#include "runtime/stdlib/secure/pem.h"

#include "common/base64.h"
#include "common/utf8.h"
#include "common/white_space.h"
#include "runtime/stdlib/secure/unpadded_base64.h"

#include <fmt/format.h>

namespace tevo::stdlib::secure {

namespace {

constexpr size_t kLineLength = 64;

// Goes by code point, so white space of several bytes is dropped whole. Bytes that are not valid
// UTF-8 are kept, which leaves them for the base64 decoder to judge.
std::string without_blanks_and_padding(std::string_view body) {
    std::string kept;
    kept.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
        size_t start = i;
        char32_t c = 0;
        if (!utf8::decode_next(body, i, c)) {
            kept += body[start];
            // Resumes exactly one byte after the bad one, wherever the failed decoding left i, so
            // the loop moves on and skips nothing.
            i = start + 1;
            continue;
        }
        if (c != U'=' && !is_white_space(c))
            kept.append(body.substr(start, i - start));
    }
    return kept;
}

} // namespace

std::optional<std::vector<std::string>> pem_blocks(std::string_view text, std::string_view label) {
    std::string begin = fmt::format("-----BEGIN {}-----", label);
    std::string end = fmt::format("-----END {}-----", label);
    std::vector<std::string> blocks;
    size_t position = 0;
    for (;;) {
        size_t start = text.find(begin, position);
        if (start == std::string_view::npos)
            return blocks;
        start += begin.size();
        // The search starts after the BEGIN marker, and the next round starts after this END
        // marker, so blocks are read one after another and cannot overlap.
        size_t stop = text.find(end, start);
        if (stop == std::string_view::npos)
            return std::nullopt;
        std::optional<std::string> der =
            base64_decode(without_blanks_and_padding(text.substr(start, stop - start)),
                          base64::Alphabet::Standard);
        if (!der)
            return std::nullopt;
        blocks.push_back(std::move(*der));
        position = stop + end.size();
    }
}

std::optional<std::string> first_pem_block(std::string_view text, std::string_view label) {
    std::optional<std::vector<std::string>> blocks = pem_blocks(text, label);
    if (!blocks || blocks->empty())
        return std::nullopt;
    return std::move(blocks->front());
}

std::string pem_encode(std::string_view label, std::string_view der) {
    std::string body = base64::encode_bytes(der, base64::Alphabet::Standard, true);
    std::string out = fmt::format("-----BEGIN {}-----\n", label);
    for (size_t i = 0; i < body.size(); i += kLineLength) {
        // append stops at the end of the body, so the last line may be short: 75 bytes of DER make
        // 100 characters, in lines of 64 and 36. Empty DER gives no body line.
        out.append(body, i, kLineLength);
        out += '\n';
    }
    out += fmt::format("-----END {}-----\n", label);
    return out;
}

} // namespace tevo::stdlib::secure
