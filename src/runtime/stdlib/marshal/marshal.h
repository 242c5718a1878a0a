#pragma once

// std/marshal's two entries, for scripts and (as the SDK's
// ValueTransferService) for the worker module: one value graph (functions,
// classes and traits included) to one deterministic marshal byte string,
// and back. Plain functions over bytes: a byte string dumped in one
// runtime loads in any other.

#include "common/error.h"
#include "common/result.h"
#include "runtime/stdlib/sdk/native_runtime.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::marshal {

// The bytes of the value and of everything it reaches, or the Thrown error
// "MarshallingException: std/marshal.dump failed: {}". Objects' `__on_dump__`
// hooks run.
Result<std::string> dump_value(NativeRuntime& runtime, const Value& value);

// The value graph of the bytes, loaded into the scope of the plain call
// being evaluated (a fresh scope of built-ins when none is), or the Thrown
// error "UnmarshallingException: std/marshal.load failed: {}". The bytes
// carry code, which runs: load only what you would run.
Result<Value> load_value(NativeRuntime& runtime, std::string_view bytes);

// An error's display text without a leading "runtime error: ".
std::string exception_text(const TevoCoreError& error);

} // namespace tevo::stdlib::marshal
