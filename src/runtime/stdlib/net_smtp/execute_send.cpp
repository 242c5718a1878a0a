#include "runtime/stdlib/net_smtp/mail_error.h"
#include "runtime/stdlib/net_smtp/mail_send.h"

namespace tevo::stdlib::net_smtp {

Result<MailOutcome> execute_send(MailSendSpec spec) {
    if (spec.config.transport == "smtp")
        return send_over_smtp(std::move(spec));
    if (spec.config.transport == "sendmail")
        return send_through_sendmail(std::move(spec));
    return mail_error(mail_kind::unsupported, "transport must be 'smtp' or 'sendmail'");
}

} // namespace tevo::stdlib::net_smtp
