#pragma once

// The state of one interpreter.

#include "runtime/cleanup/cleanup_runtime.h"
#include "runtime/eval/function_nesting.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/executor/dynamic_scope.h"
#include "runtime/host/cleanup_hooks.h"
#include "runtime/host/collection_calls.h"
#include "runtime/host/library_states.h"
#include "runtime/host/object_hooks.h"
#include "runtime/modules/module_cache.h"
#include "runtime/modules/native_library.h"
#include "runtime/regex/regex_cache.h"
#include "runtime/runtime.h"
#include "runtime/tasks/scheduler.h"

#include <absl/container/flat_hash_map.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tevo {

// Each layer's state is a base, the lowest first (scope-exit clean-up's,
// then the object model's).
struct RuntimeInner : ObjectState {
    explicit RuntimeInner(const NativeLibrary& library)
        : ObjectState(cleanup_hooks, object_hooks, library), native_library(library) {}

    const NativeLibrary& native_library;
    std::vector<std::filesystem::path> module_roots;
    RuntimePolicy policy;
    CompileOptions compile_options;
    // Loaded modules, across script runs.
    ModuleCache modules;

    // Compiled regular expressions by pattern and flags, the recently used ones.
    RegexCache regexp_cache;

    // Reset by every script run.
    ExecutionOutput output;
    // Printed output goes to the process streams as it is printed (tests
    // turn that off), is kept in `output` for the run's result (programs
    // that only stream it turn that off, so their memory stays flat), and
    // its standard part is shown to `watch_stdout` as it is printed.
    bool echo_output = true;
    bool keep_output = true;
    std::function<void(std::string_view)> watch_stdout;
    DynamicScope special_props;

    std::vector<lowered::CallerScopeEntry> current_envs;
    ProgramRef current_program;

    // Classes composed by `new C with T` per class and traits, for the
    // runtime's life.
    absl::flat_hash_map<std::string, Ref<UserClassValue>> per_object_trait_classes;

    FunctionNesting functions;
    lowered::LoweredBodies lowered_bodies;

    // The runtime as clean-up, the object model and the collection methods
    // call back into it.
    RuntimeCleanupHooks cleanup_hooks{*this};
    RuntimeObjectHooks object_hooks{*this};
    RuntimeCollectionCalls collection_calls{*this};

    // The native library modules' own state.
    LibraryStates library_states;

    // Last, so that it goes first: suspended task bodies unwind while the
    // rest of the runtime is still there.
    tasks::TaskScheduler tasks{*this};
};

inline RuntimeInner& Runtime::inner() const {
    return static_cast<RuntimeInner&>(*m_state);
}

} // namespace tevo
