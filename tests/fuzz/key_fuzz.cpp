// The key readers on any bytes: PKCS#8 and SubjectPublicKeyInfo DER for
// every algorithm. What reads writes back and reads again the same.

#include "runtime/stdlib/secure/key_encoding.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::secure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view der(reinterpret_cast<const char*>(data), size);
    for (std::string_view algorithm : {"ed25519", "ecdsa-p256-sha256", "ecdsa-p384-sha384"}) {
        if (std::optional<std::string> public_key = public_key_from_spki(algorithm, der)) {
            std::optional<std::string> again =
                public_key_from_spki(algorithm, spki_der(algorithm, *public_key));
            if (!again || *again != *public_key)
                abort();
        }
        if (std::optional<SecretBuffer> private_key = private_key_from_pkcs8(algorithm, der)) {
            SecretBuffer written = pkcs8_der(algorithm, private_key->view(), "");
            std::optional<SecretBuffer> again = private_key_from_pkcs8(algorithm, written.view());
            if (!again || again->view() != private_key->view())
                abort();
        }
    }
    return 0;
}
