// Stores by key text into Dicts, PairLists and objects. A table that lives
// in a shared cell (as every stored one does) is changed in place; a plain
// one is changed on a copy that is written back where it came from.

#include "runtime/eval/assignment_target.h"
#include "runtime/object/model.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

namespace {

void put_entry(DictBuffer& dict, const KeyText& key, Value stored) {
    dict.entries.insert_or_assign(key, std::move(stored));
}

// The first pair with the key gets the value; without one a pair is
// appended.
void put_pair(std::vector<std::pair<std::string, Value>>& pairs, std::string_view key,
              Value stored) {
    for (auto& [name, value] : pairs) {
        if (name == key) {
            value = std::move(stored);
            return;
        }
    }
    pairs.emplace_back(key, std::move(stored));
}

} // namespace

namespace assignment {

Result<void> store_entry(EvalRuntime& runtime, Value container, const KeyText& key, Value value,
                         bool weak, WriteBack write_back, bool through_ref, int depth) {
    switch (container.kind()) {
    case Kind::Dict:
        put_entry(mutable_dict(container), key,
                  Value::stored_with_weak_policy(std::move(value), weak));
        return write_back(std::move(container));
    case Kind::PairList:
        put_pair(mutable_pair_list(container), key,
                 Value::stored_with_weak_policy(std::move(value), weak));
        return write_back(std::move(container));
    case Kind::ReadOnlyDict: return read_only();
    case Kind::Object: {
        if (!through_ref) {
            // A field holding a Ref stands for the Ref's target.
            Value* field = container.as<ObjectValue>()->find_field(key.view());
            if (field && (field->is(Kind::Ref) || field->is(Kind::AliasRef))) {
                Value ref = *field;
                TRY(runtime.assign_reference_with_weak_write(*ref.as<LvalueRef>(), std::move(value),
                                                             weak));
                return {};
            }
        }
        return object_model::store_computed_field(runtime, container, key, std::move(value), weak);
    }
    case Kind::Cell: {
        Value& content = cell_content(container);
        Value stored = Value::stored_with_weak_policy(std::move(value), weak);
        switch (content.kind()) {
        case Kind::Dict: put_entry(mutable_dict(content), key, std::move(stored)); return {};
        case Kind::PairList:
            put_pair(mutable_pair_list(content), key, std::move(stored));
            return {};
        case Kind::ReadOnlyDict: return read_only();
        default:
            if (through_ref)
                return unsupported_target();
            return TevoCoreError::runtime(
                fmt::format("unsupported assignment target: {}", runtime.typeof_name(content)));
        }
    }
    case Kind::Ref:
    case Kind::AliasRef: {
        // One step at a time, so that a shared cell behind the Ref is changed
        // in place rather than replaced by a changed copy.
        if (depth >= kMaxRefSteps)
            return ref_steps_exceeded();
        const LvalueRef& ref = *container.as<LvalueRef>();
        Value target = TRY(runtime.call_ref(ref, {}));
        return store_entry(
            runtime, std::move(target), key, std::move(value), weak,
            [&](Value rebuilt) -> Result<void> {
                TRY(runtime.assign_reference(ref, std::move(rebuilt)));
                return {};
            },
            true, depth + 1);
    }
    default:
        if (is_weak_form(container.kind()))
            return store_entry(runtime, container.resolve_weak_value(), key, std::move(value), weak,
                               write_back, through_ref, depth + 1);
        return unsupported_target();
    }
}

} // namespace assignment

Result<Value> EvalRuntime::assign_dict_target(const ast::Expr* container, const ast::DictKey& key,
                                              Value value, bool weak, const EnvRef& scope) {
    KeyText text = TRY(eval_dict_key(key, scope));
    Value result = value;
    TRY(assignment::with_target(
        *this, container, scope, [&](const assignment::Target& outer) -> Result<Value> {
            Value current = TRY(outer.read());
            TRY(assignment::store_entry(
                *this, std::move(current), text, std::move(value), weak,
                [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); }));
            return Value();
        }));
    return result;
}

} // namespace tevo
