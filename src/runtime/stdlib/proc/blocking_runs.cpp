// Proc.run and Proc.pipeline: the interpreter thread waits while the
// child runs. Input is fed while both outputs are read, so a child may
// take any amount of input and give any amount of output in any order.

#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/launch.h"
#include "runtime/stdlib/proc/results.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::proc {

namespace {

struct BlockingRun {
    Value result;
    std::string passed_on = {}; // the bytes behind the result's `stdout`
};

StreamModes blocking_modes(const ProcOptions& options) {
    if (options.stdin_bytes.empty())
        return {Stdio::Null, Stdio::Pipe, Stdio::Pipe};
    return {Stdio::Pipe, piped_if(options.capture_stdout || options.merge_stderr, Stdio::Inherit),
            piped_if(options.capture_stderr || options.merge_stderr, Stdio::Inherit)};
}

Result<BlockingRun> run_to_end(const ProcRunSpec& spec, InputUse input_use) {
    const ProcOptions& options = spec.options;
    bool with_input = !options.stdin_bytes.empty();
    Result<SpawnedChild> started = launch(spec, blocking_modes(options));
    if (started.is_error()) {
        std::string_view prefix = with_input ? "Proc.run failed" : "";
        return BlockingRun{process_error_result(
            spec.parts, process_spawn_error(prefix, spec.cwd, started.error()))};
    }
    SpawnedChild child = started.release_value();
    FinishedChild finished;
    PipeTraffic::Ending ending =
        exchange_with(child, options.stdin_bytes, input_use, finished.output, finished.errors);
    using Kind = PipeTraffic::Ending::Kind;
    if (ending.kind == Kind::InputFailed) {
        // The child may go on without its input: it ends on its own.
        reap_in_background(std::move(child.process));
        return TevoCoreError::runtime(
            fmt::format("Proc.run stdin failed: {}", os_error_text(ending.os_error)));
    }
    int wait_error = ending.kind == Kind::ReadFailed ? ending.os_error : child.process.wait_error();
    if (wait_error != 0)
        return BlockingRun{process_error_result(
            spec.parts, process_spawn_error("", spec.cwd, TevoCoreError::io(wait_error)))};
    finished.wait_status = child.process.wait_status();
    std::string passed_on = passed_on_bytes(options, finished);
    return BlockingRun{process_output_result(spec.parts, options, std::move(finished)),
                       std::move(passed_on)};
}

} // namespace

Result<Value> proc_run(NativeCall& call) {
    TRY(require_proc_capability(call));
    TRY(call.runtime.warn_blocking_operation("std/proc Proc.run"));
    ProcRunSpec spec = TRY(parse_run_spec(call.positional()));
    return TRY(run_to_end(spec, InputUse::AllOfIt)).result;
}

// The stages run one after another; each is fed the bytes the previous
// one's `stdout` shows, and may stop reading them early as a stage of a
// shell pipeline may.
Result<Value> proc_pipeline(NativeCall& call) {
    TRY(require_proc_capability(call));
    NativeRuntime& runtime = call.runtime;
    TRY(runtime.warn_blocking_operation("std/proc Proc.pipeline"));
    Positional& arguments = call.positional();
    if (arguments.empty() || !arguments[0].is(Kind::Array))
        return TevoCoreError::runtime("Proc.pipeline() expects an array of commands");
    Value options = arguments.size() >= 2 && arguments[1].is(Kind::Dict) ? arguments[1] : Value();
    ArrayItems commands = array_items(arguments[0]);
    std::vector<Value> steps;
    std::string passed_on;
    for (size_t stage = 0; stage < commands.size(); ++stage) {
        const Value& element = commands[stage];
        const Value& command = through_cells(element);
        Positional run_arguments{command, make_array(Kind::Array, {}), options};
        if (command.is(Kind::Array) && !array_items(command).empty()) {
            const ArrayItems& items = array_items(command);
            run_arguments[0] = items.front();
            run_arguments[1] =
                make_array(Kind::Array, std::vector<Value>(items.begin() + 1, items.end()));
        }
        TRY(runtime.warn_blocking_operation("std/proc Proc.run"));
        ProcRunSpec spec = TRY(parse_run_spec(run_arguments));
        if (stage > 0)
            spec.options.stdin_bytes = std::move(passed_on);
        BlockingRun run = TRY(run_to_end(spec, InputUse::MayStopEarly));
        steps.push_back(std::move(run.result));
        passed_on = std::move(run.passed_on);
    }
    return pipeline_result_from_steps(std::move(steps));
}

} // namespace tevo::stdlib::proc
