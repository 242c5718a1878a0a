#pragma once

// The calls std/proc answers, each given the call as the dispatcher hands
// it over (library.cpp lists them by class and method name).

#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::proc {

// Fails with "{class}.{method} is denied by runtime policy" while "proc"
// is denied; asked at every call that starts a child, signals another
// process or touches the environment, since a denial can come after the
// import.
Result<void> require_proc_capability(NativeCall& call);

// Children, blocking and as Tasks.
Result<Value> proc_run(NativeCall& call);
Result<Value> proc_pipeline(NativeCall& call);
Result<Value> proc_run_async(NativeCall& call);
Result<Value> proc_pipeline_async(NativeCall& call);

// Reading run results.
Result<Value> proc_is_success(NativeCall& call);
Result<Value> proc_status_text(NativeCall& call);

// This process.
Result<Value> proc_pid(NativeCall& call);
Result<Value> proc_exit(NativeCall& call);
Result<Value> sleep(NativeCall& call);
Result<Value> sleep_async(NativeCall& call);

// Signal callbacks.
Result<Value> proc_onsignal(NativeCall& call);
Result<Value> proc_kill(NativeCall& call);

// The environment.
Result<Value> env_get(NativeCall& call);
Result<Value> env_set(NativeCall& call);
Result<Value> env_remove(NativeCall& call);

} // namespace tevo::stdlib::proc
