#include "runtime/stdlib/net_smtp/mail_objects.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/native_object.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::net_smtp {

namespace {

using StateEntries = std::vector<std::pair<std::string_view, Value>>;

Value dict_of(const StateEntries& entries) {
    auto* table = new DictBuffer();
    table->entries.reserve(entries.size());
    for (const auto& [key, value] : entries)
        table->entries.insert_or_assign(std::string(key), value);
    return make_dict(Kind::Dict, table);
}

// `base`: the state as the object shows it.
Value mail_object(const NativeClassShape& shape, const StateEntries& state, Value base) {
    NativeFieldTable fields;
    fields.reserve(state.size());
    for (const auto& [key, value] : state)
        fields.emplace_back(Symbol::intern(key), value);
    return make_native_object(shape, std::move(fields), std::move(base));
}

Value string_array(std::vector<std::string> texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (std::string& text : texts)
        items.push_back(Value::string(std::move(text)));
    return make_array(Kind::Array, std::move(items));
}

} // namespace

Value make_mailer(const MailerConfig& config) {
    static const NativeClassShape shape("Mailer");
    Value stored = config_to_value(config);
    // Printing a Mailer prints its base value: the password stays out of it.
    Value shown = stored;
    if (config.password)
        mutable_dict(shown).entries.insert_or_assign("password", Value::string("[hidden]"));
    return mail_object(shape, {{"_config", std::move(stored)}}, dict_of({{"_config", std::move(shown)}}));
}

Value wrap_result(MailOutcome outcome) {
    static const NativeClassShape shape("MailResult");
    StateEntries state = {
        {"transport", Value::string(std::move(outcome.transport))},
        {"accepted", string_array(std::move(outcome.accepted))},
        {"rejected", string_array(std::move(outcome.rejected))},
        {"message_id", outcome.message_id ? Value::string(std::move(*outcome.message_id)) : Value()},
        {"response", Value::string(std::move(outcome.response))},
    };
    Value base = dict_of(state);
    return mail_object(shape, state, std::move(base));
}

Value result_fields_dict(const Value& result) {
    auto* table = new DictBuffer();
    if (result.is(Kind::Object)) {
        for (const auto& [name, value] : result.as<ObjectValue>()->fields)
            table->entries.insert_or_assign(name.str(), through_cell(value));
    }
    return make_dict(Kind::Dict, table);
}

} // namespace tevo::stdlib::net_smtp
