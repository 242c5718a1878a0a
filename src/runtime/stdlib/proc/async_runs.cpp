// Proc.run_async and Proc.pipeline_async: the arguments are read at once;
// the children then run under an operation on the executor's pool, which
// moves every byte of every stage in one poll loop, watches the time
// limit from the start of the first child and sees cancellation within one
// slice. Children that do not end on their own are killed and reaped
// before the operation lets go of them; the result is made on the
// interpreter thread.

#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/launch.h"
#include "runtime/stdlib/proc/pipe_traffic.h"
#include "runtime/stdlib/proc/results.h"
#include "runtime/tasks/native_operation.h"
#include "runtime/value/records.h"

#include <fmt/format.h>
#include <sys/wait.h>

namespace tevo::stdlib::proc {

namespace {

using Clock = PipeTraffic::Clock;
using EndingKind = PipeTraffic::Ending::Kind;

constexpr std::string_view kCancelled = "process task cancelled";

std::optional<Clock::time_point> deadline_after(Clock::time_point start, const ProcOptions& options) {
    if (!options.timeout || *options.timeout >= Clock::time_point::max() - start)
        return std::nullopt;
    return start + std::chrono::duration_cast<Clock::duration>(*options.timeout);
}

class RunOperation final : public NativeOperation {
public:
    explicit RunOperation(ProcRunSpec spec) : m_spec(std::move(spec)) {}

    void run_blocking(const std::atomic<bool>& cancel) override {
        if (cancel.load())
            return fail(std::string(kCancelled));
        const ProcOptions& options = m_spec.options;
        StreamModes modes{piped_if(!options.stdin_bytes.empty(), Stdio::Inherit),
                          piped_if(options.capture_stdout || options.merge_stderr, Stdio::Inherit),
                          piped_if(options.capture_stderr || options.merge_stderr, Stdio::Inherit)};
        Result<SpawnedChild> started = launch(m_spec, modes);
        if (started.is_error())
            return error_result(process_spawn_error("Proc.run failed", m_spec.cwd, started.error()));
        SpawnedChild child = started.release_value();
        std::optional<Clock::time_point> deadline = deadline_after(Clock::now(), options);
        // Whatever ends the run but the child's own end leaves it to be
        // killed with `child`.
        PipeTraffic::Ending ending =
            exchange_with(child, options.stdin_bytes, InputUse::AllOfIt, m_finished.output, m_finished.errors, deadline, &cancel);
        switch (ending.kind) {
        case EndingKind::Finished:
            if (int error = child.process.wait_error())
                return error_result(fmt::format("Proc.run failed: {}", os_error_text(error)));
            m_finished.wait_status = child.process.wait_status();
            m_ending = Ending::Output;
            return;
        case EndingKind::TimedOut: m_ending = Ending::TimedOut; return;
        case EndingKind::Cancelled: return fail(std::string(kCancelled));
        case EndingKind::InputFailed:
            return fail(fmt::format("Proc.run stdin failed: {}", os_error_text(ending.os_error)));
        case EndingKind::ReadFailed:
            return error_result(fmt::format("Proc.run failed: {}", os_error_text(ending.os_error)));
        }
    }

    Result<TaskOutcome> finish(Runtime&) override {
        switch (m_ending) {
        case Ending::Output:
            return TaskOutcome::fulfilled(process_output_result(m_spec.parts, m_spec.options, std::move(m_finished)));
        case Ending::ErrorResult: return TaskOutcome::fulfilled(process_error_result(m_spec.parts, m_text));
        case Ending::TimedOut: return TaskOutcome::fulfilled(process_timeout_result(m_spec.parts, m_spec.options));
        case Ending::Failed: break;
        }
        return TevoCoreError::runtime(m_text);
    }

private:
    enum class Ending : uint8_t { Output, ErrorResult, TimedOut, Failed };

    void error_result(std::string text) {
        m_ending = Ending::ErrorResult;
        m_text = std::move(text);
    }
    void fail(std::string text) {
        m_ending = Ending::Failed;
        m_text = std::move(text);
    }

    ProcRunSpec m_spec;
    Ending m_ending = Ending::Failed;
    FinishedChild m_finished;
    std::string m_text; // the error of ErrorResult, the rejection of Failed
};

class PipelineOperation final : public NativeOperation {
public:
    explicit PipelineOperation(std::vector<ProcRunSpec> stages) : m_stages(std::move(stages)) {}

    void run_blocking(const std::atomic<bool>& cancel) override {
        if (m_stages.empty())
            return;
        std::optional<Clock::time_point> deadline = deadline_after(Clock::now(), m_stages.front().options);
        std::vector<SpawnedChild> children;
        children.reserve(m_stages.size());
        for (size_t stage = 0; stage < m_stages.size(); ++stage) {
            if (cancel.load())
                return fail(std::string(kCancelled));
            const ProcRunSpec& spec = m_stages[stage];
            Stdio first_input = piped_if(!spec.options.stdin_bytes.empty(), Stdio::Null);
            StreamModes modes{stage == 0 ? first_input : Stdio::Pipe, Stdio::Pipe,
                              piped_if(spec.options.capture_stderr || spec.options.merge_stderr, Stdio::Null)};
            Result<SpawnedChild> started = launch(spec, modes);
            if (started.is_error()) {
                m_ending = Ending::StartFailed;
                m_failed_stage = stage;
                m_text = process_spawn_error("Proc.pipeline failed", spec.cwd, started.error());
                return;
            }
            children.push_back(started.release_value());
        }

        m_finished.resize(m_stages.size());
        PipeTraffic traffic;
        // A first stage that does not take all of its input still runs.
        traffic.feed(std::move(children.front().input), m_stages.front().options.stdin_bytes, false);
        for (size_t stage = 1; stage < children.size(); ++stage)
            traffic.relay(std::move(children[stage - 1].output), std::move(children[stage].input),
                          m_finished[stage - 1].output);
        traffic.collect(std::move(children.back().output), m_finished.back().output);
        for (size_t stage = 0; stage < children.size(); ++stage) {
            if (children[stage].errors.is_open())
                traffic.collect(std::move(children[stage].errors), m_finished[stage].errors);
            traffic.watch(children[stage].process);
        }
        PipeTraffic::Ending ending = traffic.run(deadline, &cancel);
        switch (ending.kind) {
        case EndingKind::Finished: break;
        case EndingKind::TimedOut: m_ending = Ending::TimedOut; return;
        case EndingKind::Cancelled: return fail(std::string(kCancelled));
        case EndingKind::InputFailed:
        case EndingKind::ReadFailed:
            return fail(fmt::format("Proc.pipeline read failed: {}", os_error_text(ending.os_error)));
        }
        for (size_t stage = 0; stage < children.size(); ++stage) {
            const Child& process = children[stage].process;
            FinishedChild& finished = m_finished[stage];
            finished.wait_status = process.wait_status();
            if (int error = process.wait_error()) {
                finished.wait_status = W_EXITCODE(1, 0);
                finished.errors = fmt::format("Proc.pipeline failed: {}", os_error_text(error));
            }
        }
    }

    Result<TaskOutcome> finish(Runtime&) override {
        std::vector<Value> steps;
        switch (m_ending) {
        case Ending::Steps:
            for (size_t stage = 0; stage < m_stages.size(); ++stage)
                steps.push_back(process_output_result(m_stages[stage].parts, m_stages[stage].options,
                                                      std::move(m_finished[stage])));
            break;
        case Ending::StartFailed:
            steps.push_back(process_error_result(m_stages[m_failed_stage].parts, m_text));
            break;
        case Ending::TimedOut:
            for (const ProcRunSpec& stage : m_stages)
                steps.push_back(process_timeout_result(stage.parts, stage.options));
            break;
        case Ending::Failed: return TevoCoreError::runtime(m_text);
        }
        return TaskOutcome::fulfilled(pipeline_result_from_steps(std::move(steps)));
    }

private:
    enum class Ending : uint8_t { Steps, StartFailed, TimedOut, Failed };

    void fail(std::string text) {
        m_ending = Ending::Failed;
        m_text = std::move(text);
    }

    std::vector<ProcRunSpec> m_stages;
    Ending m_ending = Ending::Steps;
    std::vector<FinishedChild> m_finished;
    size_t m_failed_stage = 0;
    std::string m_text;
};

// Every stage shares the pipeline's options and directory; each captures
// its output (the next stage reads it), and only the first gets the input.
Result<std::vector<ProcRunSpec>> pipeline_stages(const Positional& arguments) {
    if (arguments.empty() || !arguments[0].is(Kind::Array))
        return TevoCoreError::runtime("Proc.pipeline() expects an array of commands");
    const Value* options = arguments.size() >= 2 ? &arguments[1] : nullptr;
    ProcOptions shared = proc_options(options);
    shared.capture_stdout = true;
    std::string cwd = run_directory(options);
    std::vector<ProcRunSpec> stages;
    for (const Value& command : array_items(arguments[0])) {
        ProcRunSpec stage{command_parts_from_value(command), shared, cwd};
        if (stage.parts.empty() || stage.parts.front().empty())
            return TevoCoreError::runtime("Proc.pipeline() command must not be empty");
        if (!stages.empty())
            stage.options.stdin_bytes.clear();
        stages.push_back(std::move(stage));
    }
    return stages;
}

} // namespace

Result<Value> proc_run_async(NativeCall& call) {
    TRY(require_proc_capability(call));
    ProcRunSpec spec = TRY(parse_run_spec(call.positional()));
    return call.runtime.task_native_async(std::make_unique<RunOperation>(std::move(spec)), nullptr);
}

Result<Value> proc_pipeline_async(NativeCall& call) {
    TRY(require_proc_capability(call));
    std::vector<ProcRunSpec> stages = TRY(pipeline_stages(call.positional()));
    return call.runtime.task_native_async(std::make_unique<PipelineOperation>(std::move(stages)), nullptr);
}

} // namespace tevo::stdlib::proc
