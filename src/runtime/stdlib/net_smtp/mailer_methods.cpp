#include "runtime/stdlib/net_smtp/mailer_methods.h"

#include "runtime/stdlib/net_smtp/mail_objects.h"
#include "runtime/stdlib/net_smtp/prepare_send.h"
#include "runtime/stdlib/net_smtp/sendmail.h"
#include "runtime/tasks/native_operation.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_smtp {

namespace {

// The blocking send on a pool thread: only the spec goes there and only
// the outcome or the error comes back; the MailResult is made on the
// interpreter thread. A send that has started runs to its end.
class SendOperation final : public NativeOperation {
public:
    explicit SendOperation(MailSendSpec spec) : m_spec(std::move(spec)) {}

    void run_blocking(const std::atomic<bool>& cancel) override {
        if (cancel.load())
            return;
        m_result.emplace(execute_send(std::move(m_spec)));
    }

    Result<TaskOutcome> finish(TaskRuntime&) override {
        if (!m_result)
            return TevoCoreError::runtime("mail async worker failed: the send did not run");
        if (m_result->is_error())
            return m_result->release_error();
        return TaskOutcome::fulfilled(wrap_result(m_result->release_value()));
    }

private:
    MailSendSpec m_spec;
    std::optional<Result<MailOutcome>> m_result;
};

} // namespace

Result<Value> construct_mailer(NativeCall& call) {
    OptionTable options;
    if (!call.positional().empty())
        options = config_from_value(call.positional()[0]);
    for (const NamedArgument& named : call.named())
        options.insert_or_assign(named.name, named.value);
    return make_mailer(TRY(normalize_config(options)));
}

Result<Value> mailer_capabilities(NativeCall& call) {
    bool sendmail = !call.runtime.is_denied("proc") && default_sendmail_path().has_value();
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
    return wrap_result(TRY(execute_send(std::move(spec))));
}

Result<Value> mailer_send_async(NativeCall& call) {
    MailSendSpec spec = TRY(prepare_send(call.runtime, *call.receiver, call.positional()));
    return call.runtime.task_native_async(std::make_unique<SendOperation>(std::move(spec)),
                                          std::make_shared<std::atomic<bool>>(false));
}

Result<Value> mail_result_to_dict(NativeCall& call) { return result_fields_dict(*call.receiver); }

Result<Value> unsupported_method(NativeCall& call) {
    return TevoCoreError::thrown(fmt::format("unsupported method '{}' for {}", call.name, call.class_name));
}

} // namespace tevo::stdlib::net_smtp
