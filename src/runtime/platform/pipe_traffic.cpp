#include "runtime/platform/pipe_traffic.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace tevo::platform {

namespace {

// A pipe holds 64 KiB at first. One that a read finds full carries a lot,
// and is widened so that each read and write moves more.
constexpr size_t kNarrowPipe = 65536;
constexpr size_t kWidePipe = 1 << 20;
// The longest wait between two looks at a child the kernel gave no pidfd
// for.
constexpr std::chrono::milliseconds kSlice{5};
// The reads and writes of one turn at most.
constexpr int kServesPerTurn = 16;

bool is_transient(int error) {
    return error == EAGAIN || error == EINTR;
}

// SIGPIPE blocked in this thread while it writes into pipes, whatever this
// process does with the signal: a reader that went away is a failed write,
// never the end of the process. A signal raised meanwhile is taken before
// the old mask comes back.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeHeld() {
        if (sigismember(&m_old, SIGPIPE))
            return;
        timespec zero{};
        while (sigtimedwait(&m_pipe, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
};

} // namespace

void PipeTraffic::feed(FileDescriptor fd, std::string_view bytes, bool must_arrive) {
    if (bytes.empty())
        return; // `fd` closes: the child reads the end at once
    Stream stream;
    stream.kind = StreamKind::Feed;
    stream.to = std::move(fd);
    stream.input = bytes;
    stream.must_arrive = must_arrive;
    m_streams.push_back(std::move(stream));
}

void PipeTraffic::collect(FileDescriptor fd, std::string& sink) {
    Stream stream;
    stream.kind = StreamKind::Collect;
    stream.from = std::move(fd);
    stream.sink = &sink;
    m_streams.push_back(std::move(stream));
}

void PipeTraffic::relay(FileDescriptor from, FileDescriptor to, std::string& capture) {
    Stream stream;
    stream.kind = StreamKind::Relay;
    stream.from = std::move(from);
    stream.to = std::move(to);
    stream.sink = &capture;
    m_streams.push_back(std::move(stream));
}

void PipeTraffic::watch(Child& child) {
    m_children.push_back(&child);
}

std::optional<PipeTraffic::Ending> PipeTraffic::write_out(Stream& stream) {
    std::string_view pending = stream.kind == StreamKind::Feed
                                   ? stream.input
                                   : std::string_view(*stream.sink).substr(stream.relayed);
    ssize_t written = ::write(stream.to.get(), pending.data(), std::min(pending.size(), kWidePipe));
    if (written < 0 && is_transient(errno))
        return std::nullopt;
    if (written <= 0) {
        int error = written < 0 ? errno : EPIPE;
        if (stream.kind == StreamKind::Feed && stream.must_arrive)
            return Ending{Ending::Kind::InputFailed, error};
        // Refused: nothing more goes this way, and nothing more is read for it.
        stream.to = FileDescriptor();
        stream.from = FileDescriptor();
        return std::nullopt;
    }
    if (stream.kind == StreamKind::Feed) {
        stream.input.remove_prefix(static_cast<size_t>(written));
        if (stream.input.empty())
            stream.to = FileDescriptor();
    } else {
        stream.relayed += static_cast<size_t>(written);
    }
    return std::nullopt;
}

void PipeTraffic::widen(Stream& stream) {
    if (stream.widened)
        return;
    stream.widened = true;
    // Best effort: the system may refuse beyond a user's share.
    fcntl(stream.from.get(), F_SETPIPE_SZ, static_cast<int>(kWidePipe));
    if (stream.to.is_open())
        fcntl(stream.to.get(), F_SETPIPE_SZ, static_cast<int>(kWidePipe));
}

std::optional<PipeTraffic::Ending> PipeTraffic::read_in(Stream& stream) {
    // Through a buffer that stays in the cache: growing the sink for a read
    // in place would first clear memory the read then overwrites.
    size_t wanted = stream.widened ? kWidePipe : kNarrowPipe;
    if (m_buffer_size < wanted) {
        m_buffer = std::make_unique_for_overwrite<char[]>(wanted);
        m_buffer_size = wanted;
    }
    ssize_t count = ::read(stream.from.get(), m_buffer.get(), wanted);
    if (count > 0)
        stream.sink->append(m_buffer.get(), static_cast<size_t>(count));
    if (count == static_cast<ssize_t>(kNarrowPipe))
        widen(stream);
    if (count < 0 && is_transient(errno))
        return std::nullopt;
    if (count < 0)
        return Ending{Ending::Kind::ReadFailed, errno};
    if (count == 0) {
        stream.from = FileDescriptor();
        stream.to = FileDescriptor(); // a relay's reader sees the end too
    }
    return std::nullopt;
}

std::optional<PipeTraffic::Ending> PipeTraffic::serve(Stream& stream, short events) {
    if (events == 0)
        return std::nullopt;
    switch (stream.kind) {
    case StreamKind::Feed: return write_out(stream);
    case StreamKind::Collect: return read_in(stream);
    case StreamKind::Relay:
        return stream.relayed < stream.sink->size() ? write_out(stream) : read_in(stream);
    }
    return std::nullopt;
}

void PipeTraffic::list_waits(Waits& waits, bool& unwatched_child) {
    waits.descriptors.clear();
    m_owners.clear();
    unwatched_child = false;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        Stream& stream = m_streams[i];
        if (stream.done())
            continue;
        bool writing = stream.kind == StreamKind::Feed ||
                       (stream.kind == StreamKind::Relay && stream.relayed < stream.sink->size());
        waits.descriptors.push_back({writing ? stream.to.get() : stream.from.get(),
                                     writing ? short(POLLOUT) : short(POLLIN), 0});
        m_owners.push_back(static_cast<long>(i));
    }
    for (size_t j = 0; j < m_children.size(); ++j) {
        Child& child = *m_children[j];
        if (child.reaped())
            continue;
        if (child.pidfd() < 0) {
            unwatched_child = unwatched_child || !child.try_reap();
            continue;
        }
        waits.descriptors.push_back({child.pidfd(), POLLIN, 0});
        m_owners.push_back(~static_cast<long>(j));
    }
}

std::optional<PipeTraffic::Ending> PipeTraffic::advance(std::optional<Clock::time_point> deadline,
                                                        Waits& waits) {
    std::optional<SigpipeHeld> held;
    if (std::any_of(m_streams.begin(), m_streams.end(),
                    [](const Stream& s) { return s.kind != StreamKind::Collect && !s.done(); }))
        held.emplace();
    for (int turn = 0;; ++turn) {
        bool unwatched_child = false;
        list_waits(waits, unwatched_child);
        if (waits.descriptors.empty() && !unwatched_child)
            return Ending{};
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline)
            return Ending{Ending::Kind::TimedOut};
        waits.until = deadline;
        if (unwatched_child && (!deadline || now + kSlice < *deadline))
            waits.until = now + kSlice;
        // What is still ready after these many reads and writes is served
        // in the next turn, so that one busy child cannot hold the caller.
        if (turn == kServesPerTurn)
            return std::nullopt;
        int ready = poll(waits.descriptors.data(), waits.descriptors.size(), 0);
        if (ready < 0 && errno != EINTR)
            return Ending{Ending::Kind::ReadFailed, errno};
        if (ready <= 0)
            return std::nullopt;
        for (size_t k = 0; k < waits.descriptors.size(); ++k) {
            short reported = waits.descriptors[k].revents;
            if (reported == 0)
                continue;
            if (m_owners[k] < 0) {
                m_children[static_cast<size_t>(~m_owners[k])]->try_reap();
                continue;
            }
            if (std::optional<Ending> ending =
                    serve(m_streams[static_cast<size_t>(m_owners[k])], reported))
                return ending;
        }
    }
}

PipeTraffic::Ending PipeTraffic::run(std::optional<Clock::time_point> deadline) {
    Waits waits;
    for (;;) {
        if (std::optional<Ending> ending = advance(deadline, waits))
            return *ending;
        if (waits.block() < 0 && errno != EINTR)
            return {Ending::Kind::ReadFailed, errno};
    }
}

PipeTraffic traffic_with(SpawnedChild& child, std::string_view input, InputUse use,
                         std::string& output, std::string& errors) {
    PipeTraffic traffic;
    traffic.feed(std::move(child.input), input, use == InputUse::AllOfIt);
    if (child.output.is_open())
        traffic.collect(std::move(child.output), output);
    if (child.errors.is_open())
        traffic.collect(std::move(child.errors), errors);
    traffic.watch(child.process);
    return traffic;
}

PipeTraffic::Ending exchange_with(SpawnedChild& child, std::string_view input, InputUse use,
                                  std::string& output, std::string& errors) {
    return traffic_with(child, input, use, output, errors).run();
}

} // namespace tevo::platform
