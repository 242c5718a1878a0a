/*
 * Connects script calls on a Mailer and a MailResult to the native mail code. Both kinds of send
 * go through prepare_send first, so wrong arguments fail before a transport is started.
 * mailer_send then runs execute_send to its end with a BlockingWaiter and wraps the outcome, while
 * mailer_send_async hands the finished spec to task_send_async.
 */
#include "runtime/stdlib/net_smtp/mailer_methods.h"

#include "runtime/stdlib/net_smtp/async_send.h"
#include "runtime/stdlib/net_smtp/mail_objects.h"
#include "runtime/stdlib/net_smtp/prepare_send.h"
#include "runtime/stdlib/net_smtp/sendmail.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::net_smtp {

Result<Value> construct_mailer(NativeCall& call) {
    OptionTable options;
    if (!call.positional().empty())
        options = config_from_value(call.positional()[0]);
    // Applied after the positional table, so a named argument wins: a table with port 25 and a
    // named port 587 give 587.
    for (const NamedArgument& named : call.named())
        options.insert_or_assign(named.name, named.value);
    return make_mailer(TRY(normalize_config(options)));
}

Result<Value> mailer_capabilities(NativeCall& call) {
    // This looks at the usual locations and not at a Mailer's own `sendmail_path`.
    bool sendmail =
        !call.runtime.is_denied(Capability::proc) && default_sendmail_path().has_value();
    auto* table = new DictBuffer();
    auto& entries = table->entries;
    entries.emplace("smtp", Value::boolean(true));
    entries.emplace("sendmail", Value::boolean(sendmail));
    entries.emplace("tls", Value::boolean(true));
    entries.emplace("starttls", Value::boolean(true));
    entries.emplace("auth", make_array(Kind::Array, {Value::string("plain"), Value::string("login"),
                                                     Value::string("xoauth2")}));
    entries.emplace("async", Value::boolean(true));
    return make_dict(Kind::Dict, table);
}

Result<Value> mailer_send(NativeCall& call) {
    TRY(call.runtime.warn_blocking_operation("std/net/smtp Mailer.send"));
    MailSendSpec spec = TRY(prepare_send(call.runtime, *call.receiver, call.positional()));
    BlockingWaiter waiter;
    return wrap_result(TRY(execute_send(std::move(spec), waiter)));
}

Result<Value> mailer_send_async(NativeCall& call) {
    // An error in the arguments is returned from this call itself, before there is a task.
    MailSendSpec spec = TRY(prepare_send(call.runtime, *call.receiver, call.positional()));
    return task_send_async(call.runtime, std::move(spec));
}

Result<Value> mail_result_to_dict(NativeCall& call) {
    return result_fields_dict(*call.receiver);
}

} // namespace tevo::stdlib::net_smtp
