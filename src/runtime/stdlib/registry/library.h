#pragma once

// The native library as the core reaches it: every module's rows, through
// the module index, behind the core's NativeLibrary interface.

#include "runtime/eval/native_library.h"

namespace tevo::stdlib {

const NativeLibrary& native_library();

} // namespace tevo::stdlib
