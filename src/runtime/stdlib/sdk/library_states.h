#pragma once

// What a module keeps per runtime, through NativeRuntime::library_states.

#include "runtime/host/library_states.h"

namespace tevo::stdlib {

using tevo::LibraryStates;

} // namespace tevo::stdlib
