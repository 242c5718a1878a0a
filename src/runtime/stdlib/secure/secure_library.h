#pragma once

// std/secure: capabilities, secure random numbers, HKDF, password hashing,
// AEAD ciphers, X25519, Ed25519 and ECDSA keys, X.509 certificates and
// chains, TLS client identities. The state tables that other modules read
// are in state_tables.h.

#include "runtime/stdlib/sdk/module.h"

#include <span>

namespace tevo::stdlib::secure {

std::span<const ImportPath> import_paths();

} // namespace tevo::stdlib::secure
