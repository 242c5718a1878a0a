#pragma once

// The Dicts a run and a pipeline give, and the error texts of a failed
// start.

#include "runtime/stdlib/proc/run_spec.h"

namespace tevo::stdlib::proc {

// What a finished child left: its raw wait status and the bytes read from
// its output pipes (empty where a stream was not piped).
struct FinishedChild {
    int wait_status = 0;
    std::string output;
    std::string errors;
};

// A child that ran to its end. A signal that ended it shows as `signal`
// (with `core_dump` 1 when it dumped core) beside `exit_code` 1.
Value process_output_result(const std::vector<std::string>& parts, const ProcOptions& options,
                            FinishedChild finished);
// A child that was not started or not waited for.
Value process_error_result(const std::vector<std::string>& parts, std::string error);
// A child killed when its time ran out.
Value process_timeout_result(const std::vector<std::string>& parts, const ProcOptions& options);

// The bytes a run's `stdout` shows, undecoded: what the next stage of a
// blocking pipeline is fed.
std::string passed_on_bytes(const ProcOptions& options, const FinishedChild& finished);

// The text of a failed start: "could not change cwd to {}: {}" when the
// directory is not there, else the error's text behind the prefix and ": "
// (the text alone with an empty prefix).
std::string process_spawn_error(std::string_view prefix, std::string_view cwd,
                                const TevoCoreError& error);

// The pipeline Dict of its steps, in stage order; the last step gives the
// outputs and codes.
Value pipeline_result_from_steps(std::vector<Value> steps);

} // namespace tevo::stdlib::proc
