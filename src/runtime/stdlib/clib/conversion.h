#pragma once

// Script values into the shim's argument cells, and the result cell back
// into a value.

#include "runtime/stdlib/clib/clib_ffi.h"
#include "runtime/stdlib/clib/descriptors.h"

#include <absl/container/inlined_vector.h>
#include <memory>
#include <span>

namespace tevo::stdlib::clib {

// The private copies of a call's byte-string arguments: C code may write
// into them or return pointers into them, so they live until the result
// has been converted.
using KeptBuffers = absl::InlinedVector<std::unique_ptr<char[]>, 2>;

// The argument at `position` as a cell of `descriptor`'s type.
Result<FfiCell> prepare_arg(const ClibDescriptor& descriptor, const Value& argument,
                            size_t position, KeptBuffers& kept);

// The result cell as a value of `descriptor`'s type. A byte string is
// copied out of the memory the result points to; `arguments` are the
// call's, for a length taken from one of them; `limit` is the largest
// byte string it makes.
Result<Value> convert_result(const ClibDescriptor& descriptor, const FfiCell& result,
                             std::span<const Value> arguments, size_t limit);

} // namespace tevo::stdlib::clib
