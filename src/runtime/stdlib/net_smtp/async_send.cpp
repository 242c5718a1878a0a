// Mailer.send_async as a polled operation. The conversation is the one
// `send` has, run on a fiber of its own: where it would wait for its
// socket, the fiber hands control back and the executor's poll watches the
// socket, so that no thread waits for the server. Only work that cannot
// be waited for that way (a name lookup, the sendmail child) goes to the
// blocking pool. A cancelled send is abandoned: its connection closes.

#include "runtime/stdlib/net_smtp/async_send.h"

#include "runtime/stdlib/net_smtp/mail_objects.h"
#include "runtime/stdlib/sdk/native_operations.h"

#include <fmt/format.h>
#include <variant>

namespace tevo::stdlib::net_smtp {

namespace {

// Blocking work handed to the pool; it owns itself, so that an abandoned
// send may go before it has returned.
struct PoolJob {
    std::function<void()> work;
    bool submitted = false;
    std::atomic<bool> done{false};
};

struct SocketWant {
    int fd;
    short events;
    TaskClock::time_point deadline;
};

class AsyncSend final : public PolledOperation, private SmtpWaiter {
public:
    explicit AsyncSend(MailSendSpec spec) : m_spec(std::move(spec)) {}
    ~AsyncSend() override { abandon(); }

    Result<std::optional<TaskOutcome>> poll(NativeRuntime&, PollWaits& waits,
                                            const std::atomic<bool>& cancel) override {
        if (cancel.load()) {
            abandon();
            return TevoCoreError::runtime("mail send cancelled");
        }
        if (!m_fiber.started())
            if (int error = m_fiber.start(&AsyncSend::converse, this); error != 0)
                return TevoCoreError::runtime(
                    fmt::format("mail async worker failed: {}", os_error_text(error)));
        m_fiber.resume();
        if (m_fiber.finished()) {
            Result<MailOutcome> outcome = std::move(*m_outcome);
            if (outcome.is_error())
                return outcome.release_error();
            return std::optional<TaskOutcome>(
                TaskOutcome::fulfilled(wrap_result(outcome.release_value())));
        }
        if (auto* socket = std::get_if<SocketWant>(&m_want)) {
            waits.watch(socket->fd, socket->events);
            if (socket->deadline != TaskClock::time_point::max()) // no time-out the clock can reach
                waits.wake_at(socket->deadline);
        } else if (auto* job = std::get_if<std::shared_ptr<PoolJob>>(&m_want);
                   job && !(*job)->submitted) {
            (*job)->submitted = true;
            waits.run_blocking([job = *job] {
                job->work();
                job->done.store(true, std::memory_order_release);
            });
        } // else the job runs still: polled again once it has returned
        return std::optional<TaskOutcome>();
    }

    void let_go() override { abandon(); }

private:
    static void converse(void* argument) {
        auto* self = static_cast<AsyncSend*>(argument);
        self->m_outcome.emplace(execute_send(std::move(self->m_spec), *self));
    }

    // Every wait of the conversation fails from now on, so that it ends at
    // once; its connection closes as it unwinds.
    void abandon() {
        m_abandoned = true;
        if (m_fiber.started() && !m_fiber.finished())
            m_fiber.resume();
    }

    Result<void> check_abandoned() const {
        if (m_abandoned)
            return TevoCoreError::runtime("mail send cancelled");
        return {};
    }

    Result<bool> ready(int fd, short events, std::chrono::microseconds limit) override {
        TaskClock::time_point deadline = deadline_after(limit);
        for (;;) {
            TRY(check_abandoned());
            if (ready_now(fd, events))
                return true;
            if (TaskClock::now() >= deadline)
                return false;
            m_want = SocketWant{fd, events, deadline};
            m_fiber.suspend();
        }
    }

    Result<void> blocking(std::function<void()> work) override {
        auto job = std::make_shared<PoolJob>();
        job->work = std::move(work);
        while (!job->done.load(std::memory_order_acquire)) {
            TRY(check_abandoned());
            m_want = job;
            m_fiber.suspend();
        }
        return {};
    }

    MailSendSpec m_spec;
    tasks::Fiber m_fiber;
    std::variant<std::monostate, SocketWant, std::shared_ptr<PoolJob>> m_want;
    std::optional<Result<MailOutcome>> m_outcome;
    bool m_abandoned = false;
};

} // namespace

Value task_send_async(NativeRuntime& runtime, MailSendSpec spec) {
    return task_native_polled(runtime, std::make_unique<AsyncSend>(std::move(spec)), nullptr);
}

} // namespace tevo::stdlib::net_smtp
