// The one road of every method call: the receiver's kind decides who
// answers. Scalars answer a few methods here; collections, native classes,
// tasks and objects have their own dispatchers; Refs and shared cells are
// looked through, and a mutating collection method reaches the collection
// they hold.

#include "runtime/collection/common.h"
#include "runtime/collection/method_table.h"
#include "runtime/collection/methods.h"
#include "runtime/eval/native_library.h"
#include "runtime/eval/object_calls.h"
#include "runtime/object/model.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

namespace {

constexpr int kMaxRefSteps = 32;

TevoCoreError unsupported(std::string_view name, std::string_view type) {
    return TevoCoreError::thrown(fmt::format("unsupported method '{}' for {}", name, type));
}

using collection::common::is_write_back_kind;

// Whether a mutating method would look at its receiver's cell while it
// works: through script code it calls back, or given the cell itself.
bool looks_at_cell(std::string_view name, std::span<const Value> positional,
                   const HeapObject* cell) {
    if (collection::common::mutation_runs_callbacks(name, positional))
        return true;
    for (const Value& value : positional)
        if (value.is(Kind::Cell) && value.record() == cell)
            return true;
    return false;
}

bool looks_at_cell(std::string_view name, const CallArguments& arguments, const HeapObject* cell) {
    if (looks_at_cell(name, arguments.positional, cell))
        return true;
    for (const NamedArgument& argument : arguments.named)
        if (argument.value.is(Kind::Cell) && argument.value.record() == cell)
            return true;
    return false;
}

// An argument as a collection method takes it: with `keep_shared` (a
// mutating method, which may store it) only an alias is followed, so that
// a shared cell stays shared; else aliases and references are followed
// all the way.
Result<void> prepare_argument(EvalRuntime& runtime, Value& value, bool keep_shared) {
    if (!keep_shared)
        value = TRY(runtime.normalize_value(std::move(value)));
    else if (value.is(Kind::AliasRef))
        value = TRY(runtime.deref_value(std::move(value)));
    return {};
}

Result<void> prepare_arguments(EvalRuntime& runtime, std::span<Value> positional,
                               bool keep_shared) {
    for (Value& value : positional)
        TRY(prepare_argument(runtime, value, keep_shared));
    return {};
}

Result<void> prepare_arguments(EvalRuntime& runtime, CallArguments& arguments, bool keep_shared) {
    TRY(prepare_arguments(runtime, arguments.positional, keep_shared));
    for (NamedArgument& argument : arguments.named)
        TRY(prepare_argument(runtime, argument.value, keep_shared));
    return {};
}

// A method on what a shared cell holds, `call` running it on a receiver.
// A mutating method that does not look at the cell while it works
// (`in_place`) works on the content taken out of the cell, so that the
// collection is not copied. Every other method works on a copy, which a
// mutating method stores back on success.
template <typename Call>
Result<Value> call_in_cell(const Value& receiver, bool mutating, bool in_place, Call call) {
    Value cell = receiver;
    if (mutating && in_place) {
        Value working = std::move(cell_content(cell));
        Result<Value> result = call(working);
        cell_content(cell) = std::move(working);
        return result;
    }
    Value copy = cell_content(cell);
    Value result = TRY(call(copy));
    if (mutating && is_write_back_kind(copy.kind()))
        cell_content(cell) = std::move(copy);
    return result;
}

} // namespace

Result<CallArguments> EvalRuntime::deref_alias_method_args(CallArguments arguments) {
    TRY(prepare_arguments(*this, arguments, false));
    return arguments;
}

Result<CallArguments> EvalRuntime::preserve_shared_method_args(CallArguments arguments) {
    TRY(prepare_arguments(*this, arguments, true));
    return arguments;
}

namespace object_model {

Result<Value> call_native_class_method(EvalRuntime& runtime, const Value& klass, MethodName name,
                                       CallArguments& arguments) {
    TRY(prepare_arguments(runtime, arguments, false));
    if (NativeAnswer answer = runtime.native_library().call_class_method(
            runtime, native_symbol(klass), name, arguments))
        return std::move(*answer);
    return unsupported(name.text, "Class");
}

} // namespace object_model

// What no accessor, user method or exception method of an object
// answers goes to its base value: the native library for a native object's
// state, the collection methods for a collection base.
Result<Value> EvalRuntime::call_object_base_method(const Value& object, MethodName name,
                                                   CallArguments&& arguments) {
    auto* record = object.as<ObjectValue>();
    Value state = record->base;
    NativeAnswer answer = native_library().call_object_method(*this, object, record->klass->name,
                                                              state, name, arguments);
    if (answer)
        return std::move(*answer);
    // The collection methods work on the base itself, which an object that
    // defers it with its fields makes now.
    record->complete_fields();
    state = record->base;
    // A mutating method changes the object's own collection. It works
    // on the base taken out of the object (so that its buffer is not
    // copied), unless it calls back into script code, which may look
    // at the object meanwhile: then on a copy that is stored back.
    if (collection::common::is_mutating_collection_method(name.text) &&
        collection::common::is_write_back_kind(state.kind())) {
        if (collection::common::mutation_runs_callbacks(name.text, arguments.positional)) {
            Result<Value> result = call_method_in_place(state, name, std::move(arguments));
            if (!result.is_error())
                record->base = std::move(state);
            return result;
        }
        state = Value();
        Value working = std::move(record->base);
        Result<Value> result = call_method_in_place(working, name, std::move(arguments));
        record->base = std::move(working);
        return result;
    }
    return call_method(std::move(state), name, std::move(arguments));
}

Result<Value> EvalRuntime::call_iterator_method(IteratorState& state, std::string_view name,
                                                size_t positional_count) {
    if (name != "next")
        return TevoCoreError::thrown(fmt::format("unsupported method '{}' for Iterator", name));
    TRY(collection::common::require_arity("next", positional_count, 0));
    Result<Value> item = iterator_next(state);
    if (item.is_error() && item.error().is_iterator_exhausted())
        return Value();
    return item;
}

Result<Value> EvalRuntime::call_method_named(Value receiver, std::string_view name,
                                             CallArguments arguments) {
    return call_method_in_place(receiver, MethodName(name), std::move(arguments));
}

Result<Value> EvalRuntime::call_method(Value receiver, MethodName name, CallArguments arguments) {
    return call_method_in_place(receiver, name, std::move(arguments));
}

Result<Value> EvalRuntime::call_method_in_place(Value& receiver, MethodName name,
                                                CallArguments arguments) {
    if (is_weak_form(receiver.kind()))
        receiver = receiver.resolve_weak_value();

    auto prepared = [&](bool keep_shared) -> Result<CallArguments> {
        return keep_shared ? preserve_shared_method_args(std::move(arguments))
                           : deref_alias_method_args(std::move(arguments));
    };
    auto refuse_named = [&](const CallArguments& args) -> Result<void> {
        return collection::common::refuse_named(name.text, args.named);
    };
    // Objects and classes, the common receivers, never ask.
    auto is_mutating = [&] { return collection::common::is_mutating_collection_method(name.text); };

    switch (receiver.kind()) {
    case Kind::Ref:
    case Kind::AliasRef: {
        // Follow the reference to what its target holds. A shared cell is
        // changed where it is, as every other holder of it sees; anything
        // else is worked on as a copy that is written back through the
        // reference.
        Value target = receiver;
        for (int steps = 0; target.is(Kind::Ref) || target.is(Kind::AliasRef); ++steps) {
            if (steps == kMaxRefSteps)
                return TevoCoreError::runtime("reference dereference recursion limit reached");
            target = TRY(call_ref(*target.as<LvalueRef>(), {}));
            if (is_weak_form(target.kind()))
                target = target.resolve_weak_value();
        }
        if (target.is(Kind::Cell))
            return call_method_in_place(target, name, std::move(arguments));
        Value result = TRY(call_method_in_place(target, name, std::move(arguments)));
        if (is_mutating() && is_write_back_kind(target.kind()))
            TRY(assign_reference(*receiver.as<LvalueRef>(), std::move(target)));
        return result;
    }
    case Kind::Cell: {
        bool mutating = is_mutating();
        bool in_place = mutating && !looks_at_cell(name.text, arguments, receiver.record());
        return call_in_cell(receiver, mutating, in_place, [&](Value& content) {
            return call_method_in_place(content, name, std::move(arguments));
        });
    }
    case Kind::Null:
    case Kind::Boolean:
    case Kind::Number:
    case Kind::String:
    case Kind::BinaryString:
    case Kind::Regexp: {
        CallArguments args = TRY(prepared(false));
        TRY(refuse_named(args));
        TRY(collection::common::require_arity(name.text, args.positional, 0));
        std::string_view text = name.text;
        if (text == "type")
            return Value::string(typeof_name(receiver));
        if (text == "value" || text == "primitive_value")
            return receiver;
        if (text == "length" || text == "count") {
            if (receiver.is_null())
                return Value::number(0);
            if (receiver.is_string())
                return Value::number(static_cast<double>(receiver.character_count()));
            if (receiver.is(Kind::BinaryString))
                return Value::number(static_cast<double>(receiver.text().size()));
            return unsupported(text, receiver.type_name());
        }
        if (text == "string_value") {
            if (receiver.is_null())
                return Value();
            return Value::string(TRY(render_value(receiver)));
        }
        if (text == "number_value") {
            if (receiver.is_null())
                return Value();
            Result<double> number = value_to_number(receiver);
            return number.is_error() ? Value() : Value::number(number.value());
        }
        return unsupported(text, receiver.type_name());
    }
    case Kind::Array:
    case Kind::Set:
    case Kind::Bag:
    case Kind::Dict:
    case Kind::PairList:
    case Kind::Pair: {
        CallArguments args = TRY(prepared(is_mutating() && receiver.kind() != Kind::Pair));
        TRY(refuse_named(args));
        return collection::call_collection_method(collection_calls(), receiver, name.text,
                                                  std::move(args));
    }
    case Kind::ReadOnlyArray:
    case Kind::ReadOnlyDict: {
        if (is_mutating())
            return TevoCoreError::runtime("Cannot modify __system__");
        CallArguments args = TRY(prepared(false));
        TRY(refuse_named(args));
        Value copy = receiver;
        return collection::call_collection_method(collection_calls(), copy, name.text,
                                                  std::move(args));
    }
    case Kind::Iterator: {
        CallArguments args = TRY(prepared(false));
        TRY(refuse_named(args));
        return call_iterator_method(*receiver.as<IteratorState>(), name.text,
                                    args.positional.size());
    }
    case Kind::NativeClass:
        return object_model::call_native_class_method(*this, receiver, name, arguments);
    case Kind::UserClass: return call_class_method(receiver, name, std::move(arguments));
    case Kind::Object: return call_object_method(receiver, name, std::move(arguments));
    case Kind::Task:
    case Kind::Channel:
    case Kind::CancellationSource:
    case Kind::CancellationToken: {
        CallArguments args = TRY(prepared(false));
        TRY(refuse_named(args));
        return eval_hooks().call_task_kind_method(receiver, name.text, std::move(args.positional));
    }
    default: return unsupported(name.text, receiver.type_name());
    }
}

std::optional<Result<Value>> EvalRuntime::call_collection_method_at(const void* site,
                                                                    Value& receiver,
                                                                    MethodName name,
                                                                    std::span<Value> arguments) {
    bool in_cell = receiver.is(Kind::Cell);
    Kind kind = in_cell ? cell_content(receiver).kind() : receiver.kind();
    if (!name.symbol)
        return std::nullopt;
    collection::MethodSiteCache& sites = eval_state().collection_method_calls;
    const collection::MethodSiteCache::Entry* found = sites.find(site, kind, name.symbol);
    if (!found && !(found = sites.remember(site, kind, name.symbol)))
        return std::nullopt;
    // A copy: a method calling back into script code may refill the entry.
    collection::MethodSiteCache::Entry method = *found;
    auto call = [&](Value& target) -> Result<Value> {
        TRY(prepare_arguments(*this, arguments, method.mutating && kind != Kind::Pair));
        collection::MethodCall call{collection_calls(), target, name.text, arguments};
        return method.method(call);
    };
    if (!in_cell)
        return call(receiver);
    return call_in_cell(receiver, method.mutating,
                        method.mutating && !looks_at_cell(name.text, arguments, receiver.record()),
                        call);
}

} // namespace tevo
