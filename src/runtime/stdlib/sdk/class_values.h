#pragma once

// A class that the runtime itself makes and serves (the scheduler's
// classes, the exception classes) bound by a module as a plain value: the
// module names it without describing it, so its rows claim none of its
// methods.
//
//   constexpr std::string_view kTask = "Task";
//   constexpr ValueRow kValues[] = {{kTask, runtime_class<kTask>}};

#include "runtime/value/records.h"

#include <string_view>

namespace tevo::stdlib {

template <const std::string_view& Name>
Value runtime_class() {
    return make_native_class(Name);
}

} // namespace tevo::stdlib
