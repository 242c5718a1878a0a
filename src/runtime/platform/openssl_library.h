#pragma once

// OpenSSL 3 (libcrypto.so.3 and libssl.so.3), bound at the first call that
// needs it rather than with the program: linked in, its tables were most
// of the start-up of every script. Callers use OpenSSL's own headers and
// names (lazy_library.h); these bind it where a missing library is still
// an error a script can see.

#include "common/result.h"

namespace tevo::platform {

// libcrypto bound for the rest of the process, or why it cannot be.
Result<void> require_libcrypto();

// libssl bound for the rest of the process, with the libcrypto it uses.
Result<void> require_libssl();

} // namespace tevo::platform
