#pragma once

// Starting the child of one parsed command, with the standard streams a
// form of run wants.

#include "runtime/platform/child_process.h"
#include "runtime/platform/pipe_traffic.h"
#include "runtime/platform/program_search.h"
#include "runtime/stdlib/proc/run_spec.h"

namespace tevo::stdlib::proc {

// The child processes and their pipes are the platform's.
using platform::Child;
using platform::ChildSpec;
using platform::exchange_with;
using platform::find_program;
using platform::InputUse;
using platform::kill_all_children;
using platform::PipeTraffic;
using platform::reap_in_background;
using platform::spawn_child;
using platform::SpawnedChild;
using platform::Stdio;
using platform::traffic_with;

struct StreamModes {
    Stdio input;
    Stdio output;
    Stdio errors;
};

// This process's environment, copied at one instant, with the run's
// changes applied. Fails (Io, without an error number) for a name that is
// empty or holds "=" or NUL, and for a value holding NUL.
Result<std::vector<std::string>> child_environment(const ProcOptions& options);

// Starts the command in its directory and environment. A failure is the
// error that process_spawn_error turns into the run's error text.
Result<SpawnedChild> launch(const ProcRunSpec& spec, StreamModes modes);

// What a stream that a run captures, or merges, needs: a pipe; else `other`.
Stdio piped_if(bool wanted, Stdio other);

} // namespace tevo::stdlib::proc
