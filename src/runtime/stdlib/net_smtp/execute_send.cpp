/*
 * Picks the delivery path by the configured transport name and lets the waiter decide how its
 * waits are spent.
 */
#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/net_smtp/mail_send.h"

#include <memory>
#include <optional>

namespace tevo::stdlib::net_smtp {

Result<MailOutcome> execute_send(MailSendSpec spec, SmtpWaiter& waiter) {
    if (spec.config.transport == "smtp")
        return send_over_smtp(std::move(spec), waiter);
    if (spec.config.transport == "sendmail") {
        struct Job {
            MailSendSpec spec;
            std::optional<Result<MailOutcome>> outcome;
        };
        // Shared with the closure because an abandoned wait makes TRY return while the work may
        // still run on the pool; the closure's reference then keeps the spec and the outcome slot
        // alive.
        auto job = std::make_shared<Job>(Job{std::move(spec), std::nullopt});
        TRY(waiter.blocking(
            [job] { job->outcome.emplace(send_through_sendmail(std::move(job->spec))); }));
        return std::move(*job->outcome);
    }
    return mail_error(mail_kind::unsupported, "transport must be 'smtp' or 'sendmail'");
}

} // namespace tevo::stdlib::net_smtp
