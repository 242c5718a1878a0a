/*
 * Turns the plain data of the mail code into script values and a result's fields back into a Dict.
 * A Mailer carries its configuration twice: in full in its field, and with the password masked in
 * its base value.
 */
#include "runtime/stdlib/net_smtp/mail_objects.h"

#include "runtime/object/object.h"
#include "runtime/stdlib/sdk/sdk.h"

namespace tevo::stdlib::net_smtp {

namespace {

Value string_array(std::vector<std::string> texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (std::string& text : texts)
        items.push_back(Value::string(std::move(text)));
    return make_array(Kind::Array, std::move(items));
}

} // namespace

Value make_mailer(const MailerConfig& config) {
    // Built on the first call and shared by the later ones.
    static const NativeClassShape shape("Mailer");
    Value stored = config_to_value(config);
    // Printing a Mailer prints its base value: the password stays out of it.
    Value shown = stored;
    // The mask must land in shown alone, since stored goes into the field with the real password.
    // With no password set, nothing is masked.
    if (config.password)
        mutable_dict(shown).entries.insert_or_assign("password", Value::string("[hidden]"));
    auto* base = new DictBuffer();
    base->entries.insert_or_assign("_config", std::move(shown));
    NativeFieldTable fields;
    fields.emplace_back(Symbol::intern("_config"), std::move(stored));
    return make_native_object(shape, std::move(fields), make_dict(Kind::Dict, base));
}

Value wrap_result(MailOutcome outcome) {
    static const NativeClassShape shape("MailResult");
    // The texts are moved out of the outcome, which is this function's own copy. A missing
    // message_id becomes a default Value, so the key is there either way.
    absl::flat_hash_map<std::string, Value> state = {
        {"transport", Value::string(std::move(outcome.transport))},
        {"accepted", string_array(std::move(outcome.accepted))},
        {"rejected", string_array(std::move(outcome.rejected))},
        {"message_id",
         outcome.message_id ? Value::string(std::move(*outcome.message_id)) : Value()},
        {"response", Value::string(std::move(outcome.response))},
    };
    return make_native_object_from_state(shape, std::move(state), Kind::Dict);
}

// Anything but an object gives an empty Dict. Values pass through through_cells on their way into
// the new table, and the result itself is left unchanged.
Value result_fields_dict(const Value& result) {
    auto* table = new DictBuffer();
    if (result.is(Kind::Object)) {
        for (const auto& [name, value] : result.as<ObjectValue>()->fields)
            table->entries.insert_or_assign(name.str(), through_cells(value));
    }
    return make_dict(Kind::Dict, table);
}

} // namespace tevo::stdlib::net_smtp
