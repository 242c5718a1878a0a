#pragma once

// The script functions of std/string/base64; the codec is common/base64.h.

#include "common/base64.h"
#include "runtime/stdlib/sdk/native_runtime.h"

namespace tevo::stdlib::base64 {

using tevo::base64::Alphabet;
using tevo::base64::decode_text;
using tevo::base64::encode_bytes;

// The script functions: exactly one argument, a BinaryString to encode or
// a String to decode.
Result<Value> encode(const Positional& arguments, Alphabet alphabet, bool padding);
Result<Value> decode(const Positional& arguments, Alphabet alphabet);

} // namespace tevo::stdlib::base64
