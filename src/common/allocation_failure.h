#pragma once

// A script that asks for more memory than the process can have gets a
// runtime error instead of ending the process.

#include "common/error.h"

#include <new>
#include <stdexcept>

namespace tevo {

// Runs `work` (which returns a Result), turning a failed allocation
// anywhere inside it into the runtime error "out of memory". Only entry
// points of evaluation use it: the run of a program and a task's body on
// its own stack, which exceptions must not leave.
template <class Work>
auto allocation_failure_as_error(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return TevoCoreError::runtime("out of memory");
    } catch (const std::length_error&) {
        return TevoCoreError::runtime("out of memory");
    }
}

} // namespace tevo
