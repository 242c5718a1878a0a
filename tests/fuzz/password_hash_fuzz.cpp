// The hash-string reader on any text, and the strict base64 it uses: what
// decodes encodes back to the same text, unless the text ends in a lone
// character (six zero bits, which decode to nothing).

#include "runtime/stdlib/secure/password_hash.h"
#include "runtime/stdlib/secure/unpadded_base64.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::secure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ParsedPasswordHash> parsed = parse_password_hash(text);
    if (parsed)
        (void)within_verify_caps(*parsed);
    for (auto alphabet : {base64::Alphabet::Standard, base64::Alphabet::UrlSafe}) {
        std::optional<std::string> bytes = base64_decode(text, alphabet);
        if (bytes && text.size() % 4 != 1 && base64_encode(*bytes, alphabet) != text)
            abort();
    }
    return 0;
}
