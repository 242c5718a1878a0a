// The marshal CBOR reader on any input. The format is canonical: whatever
// the scanner and decoder accept encodes back to the very same bytes, and
// every refusal is the codec's own error.

#include "runtime/stdlib/marshal/cbor/cbor_codec.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::marshal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Result<cbor::CborValue> item = cbor::decode_whole_item(bytes);
    if (item.is_error()) {
        const std::string& text = item.error().message();
        if (!text.starts_with("Invalid Tevo Marshal CBOR: "))
            abort();
        // The decoder refuses only text that is not UTF-8, after the scan.
        if (!cbor::check_whole_item(bytes).is_error() &&
            !text.starts_with("Invalid Tevo Marshal CBOR: decode failed: "))
            abort();
        return 0;
    }
    std::string again;
    if (cbor::encode_item(item.value(), again).is_error() || again != bytes)
        abort();
    return 0;
}
