// Proc.run_async and Proc.pipeline_async: the arguments are read at once;
// the children start at the operation's first turn on the executor, which
// moves every byte of every stage in one traffic and waits for their
// descriptors and pidfds in the executor's own poll, watching the time
// limit from the start of the first child. Children that do not end on
// their own (time-out, cancellation, a failure) are killed and reaped when
// the operation lets go of them.

#include "common/system_wait.h"
#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/launch.h"
#include "runtime/stdlib/proc/results.h"
#include "runtime/stdlib/sdk/native_operations.h"
#include "runtime/value/records.h"

#include <fmt/format.h>
#include <sys/wait.h>

namespace tevo::stdlib::proc {

namespace {

using Clock = PipeTraffic::Clock;
using EndingKind = PipeTraffic::Ending::Kind;
using Step = Result<std::optional<TaskOutcome>>;

constexpr std::string_view kCancelled = "process task cancelled";

// Without a time limit there is no deadline at all.
std::optional<Clock::time_point> deadline_after(Clock::time_point start,
                                                const ProcOptions& options) {
    if (!options.timeout)
        return std::nullopt;
    return system_wait::deadline_after(start, *options.timeout);
}

// A Step has three forms: an error, an empty optional that means "poll again", and an outcome.
// This makes the third, and it is fulfilled even when the value describes a failed command.
Step settled_with(Value value) {
    return std::optional<TaskOutcome>(TaskOutcome::fulfilled(std::move(value)));
}

// What both operations share: their children's traffic, one turn a poll,
// its waits handed to the executor.
class TrafficOperation : public PolledOperation {
protected:
    // The traffic's ending once it has one; whatever ends it but the
    // children's own ends kills them. Nothing while it waits (or once it
    // has ended).
    std::optional<PipeTraffic::Ending> take_turn(PollWaits& waits) {
        if (!m_traffic)
            return std::nullopt;
        PipeTraffic::Waits pending;
        std::optional<PipeTraffic::Ending> ending = m_traffic->advance(m_deadline, pending);
        if (!ending) {
            // The executor learns from these waits when another turn is worthwhile.
            waits.watch_all(pending);
            return std::nullopt;
        }
        // After a normal end only the traffic goes. The children must stay, because poll still
        // reads their wait status; let_go() would discard them with it.
        if (ending->kind == EndingKind::Finished)
            m_traffic.reset();
        else
            let_go();
        return ending;
    }

    // Set when the children start, not when the operation is made, so time spent waiting for the
    // first turn does not count.
    std::optional<Clock::time_point> m_deadline;
    // Present only between a successful start and the ending. It writes into the texts of the
    // derived class's m_finished, so those must stay in place while it exists.
    std::optional<PipeTraffic> m_traffic;
};

class RunOperation final : public TrafficOperation {
public:
    explicit RunOperation(ProcRunSpec spec) : m_spec(std::move(spec)) {}

    Step poll(NativeRuntime&, PollWaits& waits, const std::atomic<bool>& cancel) override {
        // Tested before the launch, so an operation cancelled ahead of its first turn starts no
        // child.
        if (cancel.load())
            return TevoCoreError::runtime(std::string(kCancelled));
        const ProcOptions& options = m_spec.options;
        // The flag is set before the launch is tried, so a failed launch is not repeated. The
        // first poll goes straight on to a turn of the traffic.
        if (!std::exchange(m_started, true)) {
            // Merging needs both output streams piped, even when neither is captured. With no
            // input, capture or merging, all three streams are inherited.
            StreamModes modes{
                piped_if(!options.stdin_bytes.empty(), Stdio::Inherit),
                piped_if(options.capture_stdout || options.merge_stderr, Stdio::Inherit),
                piped_if(options.capture_stderr || options.merge_stderr, Stdio::Inherit)};
            Result<SpawnedChild> started = launch(m_spec, modes);
            // A command that cannot start is an ordinary result for the script, not an error of
            // the task.
            if (started.is_error())
                return settled_with(process_error_result(
                    m_spec.parts,
                    process_spawn_error("Proc.run failed", m_spec.cwd, started.error())));
            m_child = started.release_value();
            // Taken after the launch has returned, so the time spent starting the child is not
            // charged to its limit.
            m_deadline = deadline_after(Clock::now(), options);
            m_traffic.emplace(traffic_with(m_child, options.stdin_bytes, InputUse::AllOfIt,
                                           m_finished.output, m_finished.errors));
        }
        std::optional<PipeTraffic::Ending> ending = take_turn(waits);
        if (!ending)
            return std::optional<TaskOutcome>();
        switch (ending->kind) {
        case EndingKind::Finished:
            // A failed wait leaves no exit status to report, so this is looked at before the
            // status is read.
            if (int error = m_child.process.wait_error())
                return settled_with(process_error_result(
                    m_spec.parts, fmt::format("Proc.run failed: {}", os_error_text(error))));
            // The traffic has already filled the output and error texts; only the status is
            // missing. The whole is then moved out, which is fine because the operation settles
            // here.
            m_finished.wait_status = m_child.process.wait_status();
            return settled_with(
                process_output_result(m_spec.parts, options, std::move(m_finished)));
        // take_turn() has already let go of the child, so this result is built from the command
        // and options alone, without the output read so far.
        case EndingKind::TimedOut:
            return settled_with(process_timeout_result(m_spec.parts, options));
        // Failed input fails the task itself, whereas a failed read below still settles it with an
        // error result.
        case EndingKind::InputFailed:
            return TevoCoreError::runtime(
                fmt::format("Proc.run stdin failed: {}", os_error_text(ending->os_error)));
        case EndingKind::ReadFailed:
            return settled_with(process_error_result(
                m_spec.parts, fmt::format("Proc.run failed: {}", os_error_text(ending->os_error))));
        }
        return std::optional<TaskOutcome>();
    }

    // The traffic goes first, since it works on the child's pipes and process. A second call finds
    // both empty and changes nothing.
    void let_go() override {
        m_traffic.reset();
        m_child = SpawnedChild(); // killed, if it still runs
    }

private:
    // Kept until the operation ends: the results need the command's parts, and the input is fed
    // from these options.
    ProcRunSpec m_spec;
    bool m_started = false;
    FinishedChild m_finished;
    SpawnedChild m_child;
};

// Runs all stages at once, with this process carrying the bytes between them. A turn moves the
// traffic of every stage, and the results are built together once all have ended, in stage order.
class PipelineOperation final : public TrafficOperation {
public:
    explicit PipelineOperation(std::vector<ProcRunSpec> stages) : m_stages(std::move(stages)) {}

    Step poll(NativeRuntime&, PollWaits& waits, const std::atomic<bool>& cancel) override {
        if (cancel.load())
            return TevoCoreError::runtime(std::string(kCancelled));
        // Settles with no steps. start() relies on this check, as it reads the first stage without
        // testing for one.
        if (m_stages.empty())
            return settled_with(pipeline_result_from_steps({}));
        if (!std::exchange(m_started, true)) {
            // A value here means failure; start() returns nothing when all stages run.
            if (std::optional<Value> failed = start())
                return settled_with(std::move(*failed));
        }
        std::optional<PipeTraffic::Ending> ending = take_turn(waits);
        if (!ending)
            return std::optional<TaskOutcome>();
        std::vector<Value> steps;
        switch (ending->kind) {
        case EndingKind::Finished: break;
        // The limit belongs to the pipeline as a whole, so every stage is reported as timed out,
        // even one that had already ended.
        case EndingKind::TimedOut:
            for (const ProcRunSpec& stage : m_stages)
                steps.push_back(process_timeout_result(stage.parts, stage.options));
            return settled_with(pipeline_result_from_steps(std::move(steps)));
        // Unlike a failed wait, which marks one stage, a failed transfer fails the whole task and
        // gives no steps.
        case EndingKind::InputFailed:
        case EndingKind::ReadFailed:
            return TevoCoreError::runtime(
                fmt::format("Proc.pipeline read failed: {}", os_error_text(ending->os_error)));
        }
        for (size_t stage = 0; stage < m_stages.size(); ++stage) {
            const Child& process = m_children[stage].process;
            FinishedChild& finished = m_finished[stage];
            finished.wait_status = process.wait_status();
            if (int error = process.wait_error()) {
                // Builds a wait status as if the child had exited normally with code 1, and the
                // message replaces its error text. The other stages keep their own results.
                finished.wait_status = W_EXITCODE(1, 0);
                finished.errors = fmt::format("Proc.pipeline failed: {}", os_error_text(error));
            }
            steps.push_back(process_output_result(m_stages[stage].parts, m_stages[stage].options,
                                                  std::move(finished)));
        }
        return settled_with(pipeline_result_from_steps(std::move(steps)));
    }

    // Same order as for a single run: the traffic is dropped before the children it works on.
    void let_go() override {
        m_traffic.reset();
        m_children.clear(); // those still running are killed
    }

private:
    // Starts every stage and joins them in one traffic; the result of a
    // stage that could not start, when one could not.
    std::optional<Value> start() {
        // One deadline for all stages, taken before the first launch. The first stage's options
        // will do because pipeline_stages() gives each stage the same ones, apart from the input.
        m_deadline = deadline_after(Clock::now(), m_stages.front().options);
        m_children.reserve(m_stages.size());
        for (size_t stage = 0; stage < m_stages.size(); ++stage) {
            const ProcRunSpec& spec = m_stages[stage];
            // Without input the first stage gets the null device rather than the parent's stdin,
            // unlike a single run.
            Stdio first_input = piped_if(!spec.options.stdin_bytes.empty(), Stdio::Null);
            // Later stages always read from a pipe and every stage writes to one, since the bytes
            // pass through this process. Errors nobody asked for are discarded.
            StreamModes modes{
                stage == 0 ? first_input : Stdio::Pipe, Stdio::Pipe,
                piped_if(spec.options.capture_stderr || spec.options.merge_stderr, Stdio::Null)};
            Result<SpawnedChild> started = launch(spec, modes);
            if (started.is_error()) {
                // Holds just the stage that failed to start; the stages before it are not listed.
                std::vector<Value> steps;
                steps.push_back(process_error_result(
                    spec.parts,
                    process_spawn_error("Proc.pipeline failed", spec.cwd, started.error())));
                m_children.clear(); // those started are killed
                return pipeline_result_from_steps(std::move(steps));
            }
            m_children.push_back(started.release_value());
        }

        // Sized before the traffic is given the texts inside; resizing later could move them while
        // they are being written. The children are likewise all in place before their processes
        // are watched.
        m_finished.resize(m_stages.size());
        PipeTraffic& traffic = m_traffic.emplace();
        // A first stage that does not take all of its input still runs.
        traffic.feed(std::move(m_children.front().input), m_stages.front().options.stdin_bytes,
                     false);
        // Each relay passes one stage's output on and also records it for that stage's own result.
        // With three stages there are two relays, 0 to 1 and 1 to 2, and the output of stage 2 is
        // only collected.
        for (size_t stage = 1; stage < m_children.size(); ++stage)
            traffic.relay(std::move(m_children[stage - 1].output),
                          std::move(m_children[stage].input), m_finished[stage - 1].output);
        traffic.collect(std::move(m_children.back().output), m_finished.back().output);
        // An error stream that was not piped has no open descriptor and is skipped, but every
        // process is watched, so the ending waits for all of them.
        for (size_t stage = 0; stage < m_children.size(); ++stage) {
            if (m_children[stage].errors.is_open())
                traffic.collect(std::move(m_children[stage].errors), m_finished[stage].errors);
            traffic.watch(m_children[stage].process);
        }
        return std::nullopt;
    }

    std::vector<ProcRunSpec> m_stages;
    bool m_started = false;
    std::vector<FinishedChild> m_finished;
    std::vector<SpawnedChild> m_children;
};

// Every stage shares the pipeline's options and directory; each captures
// its output (the next stage reads it), and only the first gets the input.
Result<std::vector<ProcRunSpec>> pipeline_stages(const Positional& arguments) {
    if (arguments.empty() || !arguments[0].is(Kind::Array))
        return TevoCoreError::runtime("Proc.pipeline() expects an array of commands");
    const Value* options = arguments.size() >= 2 ? &arguments[1] : nullptr;
    ProcOptions shared = proc_options(options);
    // Set whatever the caller asked for, so the last stage's output is part of its result too.
    shared.capture_stdout = true;
    std::string cwd = run_directory(options);
    std::vector<ProcRunSpec> stages;
    for (const Value& command : array_items(arguments[0])) {
        ProcRunSpec stage{command_parts_from_value(command), shared, cwd};
        // One empty command rejects the whole pipeline, and since this runs before the operation
        // exists, no child has started.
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
    // Comes before the arguments are read, so a call without the capability fails the same way
    // whatever it was given.
    TRY(require_proc_capability(call));
    ProcRunSpec spec = TRY(parse_run_spec(call.positional()));
    return task_native_polled(call.runtime, std::make_unique<RunOperation>(std::move(spec)),
                              nullptr);
}

Result<Value> proc_pipeline_async(NativeCall& call) {
    TRY(require_proc_capability(call));
    // Malformed arguments fail the call at once, while a command that cannot start shows up later
    // in the task's result.
    std::vector<ProcRunSpec> stages = TRY(pipeline_stages(call.positional()));
    return task_native_polled(call.runtime, std::make_unique<PipelineOperation>(std::move(stages)),
                              nullptr);
}

} // namespace tevo::stdlib::proc
