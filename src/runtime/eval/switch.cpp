// The switch statement: the subject is evaluated once, then either the
// optimiser's index names the case to start at, or each case value is
// compared with the subject in turn by an ordinary binary operation. The
// matched case body runs; one that ends with `next` falls through into the
// following body (and after the last into the default) without testing it.

#include "common/names.h"
#include "front/switch_keys.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/value/records.h"

#include <cmath>

namespace tevo {

using namespace ast;

namespace {

const Symbol& default_comparator() {
    static const Symbol name = Symbol::intern("=");
    return name;
}

// The value a strict comparison sees: weak forms and shared cells stand for
// what they hold; a Ref stays a Ref.
Value strict_operand(Value value) {
    for (;;) {
        if (is_weak_form(value.kind()))
            value = value.resolve_weak_value();
        else if (value.is(Kind::Cell))
            value = Value(cell_content(value));
        else
            return value;
    }
}

// Which families of keys an index holds, so that only those are formed.
struct IndexedKeyKinds {
    bool kind = false;    // "n:", "b:", "f:", "s:"
    bool text = false;    // "q:"
    bool folded = false;  // "qi:"
    bool integer = false; // "i:"
};

IndexedKeyKinds indexed_key_kinds(List<SwitchIndexEntry> index) {
    IndexedKeyKinds kinds;
    for (const SwitchIndexEntry& entry : index) {
        std::string_view key = entry.key;
        if (key.starts_with("q:"))
            kinds.text = true;
        else if (key.starts_with("qi:"))
            kinds.folded = true;
        else if (key.starts_with("i:"))
            kinds.integer = true;
        else
            kinds.kind = true;
    }
    return kinds;
}

// The subject's keys, in the order they are looked up: its kind key, then
// its operand text as is and lower-cased, then its integral value.
//
// Keys are formed only for scalars (also in a weak slot), whose conversions
// cannot run script code. Any other subject (a Ref, which strict equality
// does not read through but the text comparisons do; an object with
// conversion methods) has no key and is compared case by case, so that it
// matches, and is read, exactly as without an index.
std::vector<std::string> subject_keys(EvalRuntime& runtime, const Value& subject,
                                      const IndexedKeyKinds& wanted) {
    std::vector<std::string> keys;
    Value plain = strict_operand(subject);
    if (!is_scalar_kind(plain.kind()))
        return keys;
    if (wanted.kind) {
        switch (plain.kind()) {
        case Kind::Null: keys.push_back(switch_keys::null_key()); break;
        case Kind::Boolean: keys.push_back(switch_keys::boolean_key(plain.as_boolean())); break;
        case Kind::Number: keys.push_back(switch_keys::number_key(plain.as_number())); break;
        case Kind::String: keys.push_back(switch_keys::string_key(plain.text())); break;
        default: break;
        }
    }
    if (wanted.text || wanted.folded) {
        // A BinaryString has no operand text, so no such key.
        Result<std::string> text = runtime.value_to_operator_string(plain);
        if (!text.is_error()) {
            if (wanted.text)
                keys.push_back(switch_keys::text_key(text.value()));
            if (wanted.folded)
                keys.push_back(switch_keys::folded_text_key(text.value()));
        }
    }
    if (wanted.integer) {
        Result<double> number = runtime.value_to_number(plain);
        if (!number.is_error() && std::isfinite(number.value()) &&
            number.value() == std::trunc(number.value()))
            keys.push_back(switch_keys::integer_key(number.value()));
    }
    return keys;
}

// The case the index starts at, or nothing when none of the subject's keys
// is indexed.
std::optional<uint64_t> indexed_case(EvalRuntime& runtime, List<SwitchIndexEntry> index,
                                     const Value& subject) {
    for (const std::string& key : subject_keys(runtime, subject, indexed_key_kinds(index)))
        for (const SwitchIndexEntry& entry : index)
            if (entry.key == key)
                return entry.case_index;
    return std::nullopt;
}

} // namespace

Result<ControlFlow> EvalRuntime::eval_switch_statement(const SwitchStatement* statement,
                                                       const EnvRef& scope) {
    Value subject = TRY(eval_expression(statement->discriminant, scope));

    // Every body, and the default, runs in a scope of its own under the
    // switch's scope; what it declares goes when it ends.
    auto run_body = [&](List<Stmt*> body) -> Result<ControlFlow> {
        EnvRef body_scope = Environment::make(scope);
        return leave_scope(body_scope, eval_statements(body, body_scope));
    };
    auto run_default = [&]() -> Result<ControlFlow> {
        if (!statement->default_body)
            return ControlFlow::normal();
        return run_body(*statement->default_body);
    };
    auto run_from = [&](size_t first) -> Result<ControlFlow> {
        for (size_t position = first; position < statement->cases.size(); ++position) {
            ControlFlow flow = TRY(run_body(statement->cases[position].consequent));
            if (flow.kind != ControlFlow::Kind::Continue)
                return flow;
        }
        return run_default();
    };

    if (statement->index) {
        if (std::optional<uint64_t> start = indexed_case(*this, *statement->index, subject))
            return *start < statement->cases.size() ? run_from(*start) : run_default();
    }

    // One composite subject is shared by every test rather than made a
    // shared cell anew for each.
    Value stored_subject = Value::into_shared_if_composite(std::move(subject));
    for (size_t position = 0; position < statement->cases.size(); ++position) {
        const SwitchCase& switch_case = statement->cases[position];
        for (size_t j = 0; j < switch_case.values.size(); ++j) {
            const Expr* value = switch_case.values[j];
            // The spelling only names the operator in an error message.
            Symbol spelling = switch_case.operators[j] ? switch_case.operators[j]
                              : statement->comparator  ? statement->comparator
                                                       : default_comparator();
            // The test is the binary operation `__tevo_switch_value op value`,
            // its left operand naming the subject in the test's own scope.
            Identifier left;
            left.line = value->line;
            left.source_file = value->source_file;
            left.name = names().switch_value;
            left.binding_depth = 0;
            Binary test;
            test.line = value->line;
            test.source_file = value->source_file;
            test.op_text = spelling;
            test.op = switch_case.comparisons[j];
            test.left = &left;
            test.right = const_cast<Expr*>(value);

            EnvRef test_scope = Environment::make(scope);
            test_scope->define_with_storage(names().switch_value, stored_subject, false, false);
            Result<Value> outcome = eval_binary(&test, test_scope);
            test_scope->release_if_only_self_held();
            Value result = TRY(std::move(outcome));
            if (TRY(value_is_truthy(result)))
                return run_from(position);
        }
    }
    return run_default();
}

} // namespace tevo
