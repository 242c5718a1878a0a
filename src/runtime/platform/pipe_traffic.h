#pragma once

// What flows between this process and its running children: input fed to
// them, output collected from them, output relayed from one child to the
// next, and their ends. One poll serves it all at once, so no child can
// stall on a full pipe while another pipe or another child is waited for,
// whatever the amounts. The traffic moves in turns that never block: a
// blocking run waits between them in a poll of its own, a task in the
// executor's poll.

#include "common/system_wait.h"
#include "runtime/platform/child_process.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::platform {

class PipeTraffic {
public:
    using Clock = std::chrono::steady_clock;

    // How a run of the traffic ended. Only Finished lets the children end
    // on their own; after any other ending the caller kills them.
    struct Ending {
        enum class Kind : uint8_t { Finished, TimedOut, InputFailed, ReadFailed };
        Kind kind = Kind::Finished;
        int os_error = 0; // InputFailed, ReadFailed
    };
    // What a turn that did not end the traffic waits for before the next:
    // descriptors, and a moment (the deadline, or the next look at a child
    // the kernel gave no pidfd for).
    using Waits = system_wait::DescriptorWaits;

    // Writes all of `bytes` to `fd`, then closes it. When a write fails
    // the run ends with InputFailed if `must_arrive`, else the rest is
    // dropped and the descriptor closed.
    void feed(FileDescriptor fd, std::string_view bytes, bool must_arrive);
    // Reads `fd` to its end into `sink`, which must outlive the run.
    void collect(FileDescriptor fd, std::string& sink);
    // Reads `from` to its end into `capture` and writes every byte on to
    // `to`, closing `to` at the end. When `to` refuses a write, both close
    // at once and the capture keeps what was read so far.
    void relay(FileDescriptor from, FileDescriptor to, std::string& capture);
    // The run also waits for the child to end, and reaps it.
    void watch(Child& child);

    // One turn: moves what can move without waiting. The ending once every
    // stream has ended and every watched child is reaped, or once the
    // deadline has passed; else nothing, and `waits` tells what the next
    // turn waits for.
    std::optional<Ending> advance(std::optional<Clock::time_point> deadline, Waits& waits);
    // Turns until the traffic ends, waiting in between.
    Ending run(std::optional<Clock::time_point> deadline = std::nullopt);

private:
    enum class StreamKind : uint8_t { Feed, Collect, Relay };
    struct Stream {
        StreamKind kind = StreamKind::Feed;
        FileDescriptor from;         // Collect, Relay
        FileDescriptor to;           // Feed, Relay
        std::string_view input;      // Feed: what is left to write
        std::string* sink = nullptr; // Collect, Relay
        size_t relayed = 0;          // Relay: how much of the sink went on
        bool must_arrive = false;
        bool widened = false;
        bool done() const { return !from.is_open() && !to.is_open(); }
    };

    // The descriptors still open and the children not reaped yet; a child
    // without a pidfd is looked at here.
    void list_waits(Waits& waits, bool& unwatched_child);
    std::optional<Ending> serve(Stream& stream, short events);
    std::optional<Ending> write_out(Stream& stream);
    std::optional<Ending> read_in(Stream& stream);
    void widen(Stream& stream);

    std::vector<Stream> m_streams;
    std::vector<Child*> m_children;
    // Whose each entry of the waits is: a stream's index, or the bitwise
    // complement of a child's.
    std::vector<long> m_owners;
    std::unique_ptr<char[]> m_buffer; // what a read takes, before it joins a sink
    size_t m_buffer_size = 0;
};

// Whether a child must take all of its input, or may stop reading it: a
// pipeline stage that has seen enough (`head`) is normal, not a failure.
enum class InputUse : uint8_t { AllOfIt, MayStopEarly };

// The whole traffic of one child: `input` fed to it (a write that fails
// ends the run unless the child may stop reading early), its piped
// outputs collected into `output` and `errors`, and its end. The traffic
// takes the child's pipes; the child, the input and the sinks must
// outlive it.
PipeTraffic traffic_with(SpawnedChild& child, std::string_view input, InputUse use,
                         std::string& output, std::string& errors);
// Runs that traffic to its end; the pipes are closed when this returns.
PipeTraffic::Ending exchange_with(SpawnedChild& child, std::string_view input, InputUse use,
                                  std::string& output, std::string& errors);

} // namespace tevo::platform
