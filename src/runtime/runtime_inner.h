#pragma once

// The state of one interpreter.

#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/native_library.h"
#include "runtime/host/cleanup_hooks.h"
#include "runtime/host/collection_calls.h"
#include "runtime/host/eval_hooks.h"
#include "runtime/host/library_states.h"
#include "runtime/host/module_hooks.h"
#include "runtime/host/object_hooks.h"
#include "runtime/modules/module_runtime.h"
#include "runtime/runtime.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tevo {

// Each layer's state is a base, the lowest first (scope-exit clean-up's,
// then the object model's, the evaluator's, tasks' and the modules').
struct RuntimeInner : ModuleState {
    explicit RuntimeInner(const NativeLibrary& library)
        : ModuleState(cleanup_hooks, object_hooks, eval_hooks, library, collection_calls,
                      whole_runtime_handle, module_hooks) {}
    RuntimeInner(const RuntimeInner&) = delete;
    RuntimeInner& operator=(const RuntimeInner&) = delete;
    // The scheduler goes first: suspended task bodies unwind while the rest
    // of the runtime is still there.
    ~RuntimeInner() { shut_down_tasks(); }

    // Reset by every script run.
    ExecutionOutput output;
    // Printed output goes to the process streams as it is printed (tests
    // turn that off), is kept in `output` for the run's result (programs
    // that only stream it turn that off, so their memory stays flat).
    bool echo_output = true;
    bool keep_output = true;

    // The runtime as clean-up, the object model, the evaluator, the
    // collection methods and the modules call back into it.
    RuntimeCleanupHooks cleanup_hooks{*this};
    RuntimeObjectHooks object_hooks{*this};
    RuntimeEvalHooks eval_hooks{*this};
    RuntimeCollectionCalls collection_calls{*this};
    RuntimeModuleHooks module_hooks{*this};

    // The native library modules' own state, made at their first use.
    std::unique_ptr<LibraryStateTable> library_states;

    // The handle the tasks layer lends to task bodies.
    Runtime whole_runtime_handle = Runtime::unowned(*this);
};

inline RuntimeInner& Runtime::inner() const {
    return static_cast<RuntimeInner&>(*m_state);
}

} // namespace tevo
