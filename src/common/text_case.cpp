/*
 * Maps text to upper or lower case: byte by byte when it is all ASCII, through ICU's UTF-8 case
 * mapping otherwise. The two public functions differ only in the pair of mappers they hand to
 * map_case, one for each path. When ICU cannot do the work, the text comes back unchanged and the
 * caller is not told.
 */
#include "common/text_case.h"

#include "common/ascii.h"
#include "common/utf8.h"

#include <climits>
#include <unicode/ucasemap.h>

namespace tevo {

namespace {

// The root-locale mapping; its functions take it as const, so one shared
// instance serves every thread.
const UCaseMap* root_case_map() {
    // Opened on the first non-ASCII text and kept from then on; a failed open is kept as null too
    // and not tried again.
    static const UCaseMap* map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* made = ucasemap_open("", 0, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return map;
}

using Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, Mapper mapper, char (*ascii)(char)) {
    if (utf8::is_ascii(text)) {
        std::string out(text);
        for (char& c : out)
            c = ascii(c);
        return out;
    }
    const UCaseMap* map = root_case_map();
    // ICU counts in int32_t. A third of its range keeps the enlarged first buffer, one and a half
    // times the text plus 8, within the cast below.
    if (!map || text.size() > static_cast<size_t>(INT32_MAX / 3))
        return std::string(text);
    std::string out(text.size() + text.size() / 2 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = mapper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                static_cast<int32_t>(text.size()), &status);
        // ICU has reported the full length needed, so the second attempt gets a buffer of just
        // that size.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::string(text);
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return std::string(text);
}

} // namespace

std::string upper_case(std::string_view text) {
    return map_case(text, ucasemap_utf8ToUpper, ascii::to_upper);
}

std::string lower_case(std::string_view text) {
    return map_case(text, ucasemap_utf8ToLower, ascii::to_lower);
}

} // namespace tevo
