// The certificate reader on any bytes (as DER and as PEM text), and the
// round trips of what it reads: a Certificate object's state table reads
// back as the same fields, and the PEM text of the DER gives it back.

#include "runtime/object/object.h"
#include "runtime/stdlib/secure/pem.h"
#include "runtime/stdlib/secure/state_tables.h"
#include "runtime/value/records.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::secure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)pem_blocks(bytes, "CERTIFICATE");
    Result<CertificateState> state = parse_x509_der(bytes, "fuzz");
    if (state.is_error())
        return 0;
    Value object = certificate_object(state.value());
    Result<CertificateState> again = certificate_state(object.as<ObjectValue>()->base, "fuzz");
    if (again.is_error() || again.value().der != state.value().der ||
        again.value().subject != state.value().subject ||
        again.value().issuer != state.value().issuer ||
        again.value().serial != state.value().serial ||
        again.value().not_before != state.value().not_before ||
        again.value().not_after != state.value().not_after ||
        again.value().public_key != state.value().public_key)
        abort();
    std::optional<std::string> der = first_pem_block(certificate_der_to_pem(bytes), "CERTIFICATE");
    if (!der || *der != bytes)
        abort();
    return 0;
}
