#pragma once

// std/secure: capabilities, secure random numbers, HKDF, password hashing,
// AEAD ciphers, X25519, Ed25519 and ECDSA keys, X.509 certificates and
// chains, TLS client identities. The state tables that other modules read
// are in state_tables.h.

#include "runtime/stdlib/native_library.h"

namespace tevo::stdlib::secure {

extern const NativeLibrary library;

// The twelve class names, each a built-in class value.
ExportTable exports();

} // namespace tevo::stdlib::secure
