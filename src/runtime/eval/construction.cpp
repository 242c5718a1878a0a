// Making objects: a user class constructs its collection base, its field
// defaults (root ancestor first), the named arguments and then
// `__build__`; a built-in class name constructs by a table; `new` handles
// the shapes of its operand and composes per-object traits.

#include "common/names.h"
#include "runtime/collection/common.h"
#include "runtime/collection/methods.h"
#include "runtime/eval/current_program.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/native_library.h"
#include "runtime/eval/object_calls.h"
#include "runtime/object/model.h"
#include "runtime/value/records.h"

#include <absl/container/inlined_vector.h>
#include <fmt/format.h>
#include <optional>

namespace tevo {

using namespace ast;

namespace {

bool is_collection_base(Symbol name) {
    return name == "Bag" || name == "Set" || name == "Dict" || name == "Array";
}

// The built-in collection the class's root ancestor extends, or absent.
Symbol collection_base_of(const UserClassValue& klass) {
    const UserClassValue* root = &klass;
    while (root->parent)
        root = root->parent.get();
    return is_collection_base(root->builtin_parent) ? root->builtin_parent : Symbol();
}

// The scope field defaults run in: the class scope of the nearest class
// (up the chain, then its first trait, then a nested class) that has
// methods; an empty scope when none has.
EnvRef default_scope(const UserClassValue* klass) {
    for (int hops = 0; klass && hops < 10000; ++hops) {
        if (!klass->body().methods.empty())
            return klass->body().methods.begin()->second->function->env;
        if (!klass->body().static_methods.empty())
            return klass->body().static_methods.begin()->second->function->env;
        if (klass->parent) {
            klass = klass->parent.get();
            continue;
        }
        if (!klass->body().traits.empty() && !klass->body().traits.front()->methods.empty())
            return klass->body().traits.front()->methods.begin()->second->function->env;
        if (klass->body().nested_classes.empty())
            break;
        klass = klass->body().nested_classes.begin()->second.as<UserClassValue>();
    }
    return Environment::make({});
}

Result<std::string> exception_text(EvalRuntime& runtime, std::string_view name,
                                   const CallArguments& arguments) {
    std::string text(name);
    for (const NamedArgument& argument : arguments.named)
        if (argument.name == "message")
            text = fmt::format("{}: {}", name, TRY(runtime.render_value(argument.value)));
    if (arguments.positional.size() == 1)
        text = fmt::format("{}: {}", name, TRY(runtime.render_value(arguments.positional[0])));
    return text;
}

// A named argument of a construction: the field name as the call wrote it
// (its symbol, absent when never interned) and the value.
struct FieldArgument {
    Symbol name;
    std::string_view text;
    Value value;
};
using FieldArguments = absl::InlinedVector<FieldArgument, 4>;

// The value of a default that is a literal, whose evaluation does nothing
// else; absent for any other default.
std::optional<Value> literal_default(const Expr* node) {
    switch (node->kind) {
    case ExprKind::NumberLiteral:
        if (!as<NumberLiteral>(node)->converts)
            return std::nullopt;
        return Value::number(as<NumberLiteral>(node)->number);
    case ExprKind::StringLiteral: return Value::string(as<StringLiteral>(node)->value);
    case ExprKind::BooleanLiteral: return Value::boolean(as<BooleanLiteral>(node)->value);
    case ExprKind::NullLiteral: return Value();
    default: return std::nullopt;
    }
}

// For each field spec, the named argument it takes in place of its default
// (-1: none). A field whose store cannot fail (no declared type), declared
// once along the chain, with a literal default or none, named once, takes
// its argument where the default would be stored: evaluating the default
// and storing it before the argument replaces it would show nothing, and
// the field keeps its place among the others.
using TakenArguments = absl::InlinedVector<int32_t, 8>;
TakenArguments arguments_taken_at_defaults(const ClassCache& cache, const FieldArguments& named) {
    const std::vector<const FieldSpec*>& specs = cache.field_specs;
    TakenArguments taken(specs.size(), -1);
    if (named.empty() || specs.size() != cache.declared_fields.size())
        return taken;
    for (size_t i = 0; i < named.size(); ++i) {
        if (!named[i].name)
            continue;
        auto found = cache.declared_fields.find(named[i].name);
        if (found == cache.declared_fields.end())
            continue;
        uint32_t at = found->second.index;
        const FieldSpec& spec = *specs[at];
        if (taken[at] != -1) // named twice: each store in its turn
            return TakenArguments(specs.size(), -1);
        if (!spec.declared_type && (!spec.default_value || literal_default(spec.default_value)))
            taken[at] = static_cast<int32_t>(i);
    }
    return taken;
}

// Makes an object of `klass` around `base`: the field defaults, root
// ancestor first, then the named arguments, then `__build__`.
Result<Value> construct_object(EvalRuntime& runtime, const Ref<UserClassValue>& klass, Value base,
                               FieldArguments& named, bool run_build) {
    Value object = object_model::new_object(runtime, klass, std::move(base));
    const ClassCache& cache = object_model::class_cache(*klass);
    object.as<ObjectValue>()->fields.reserve(cache.field_specs.size());
    TakenArguments taken = arguments_taken_at_defaults(cache, named);
    // Each default runs with the tree of the class that declares it
    // current, root ancestor first; a literal stored without a check needs
    // neither that nor a scope.
    EnvRef scope;
    size_t at = 0;
    absl::InlinedVector<const UserClassValue*, 4> chain;
    for (const UserClassValue* current = klass.get(); current; current = current->parent.get())
        chain.push_back(current);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::optional<CurrentProgramScope> program;
        for (const FieldSpec& spec : (*it)->fields) {
            Value value;
            std::optional<Value> literal;
            bool evaluated = taken[at] == -1 && spec.default_value &&
                             !(literal = literal_default(spec.default_value));
            // A type check may throw, which the declaring tree is current for.
            if (!program && (evaluated || spec.declared_type))
                program.emplace(runtime, (*it)->body().program);
            if (taken[at] != -1) {
                value = std::move(named[taken[at]].value);
            } else if (literal) {
                value = std::move(*literal);
            } else if (evaluated) {
                if (!scope)
                    scope = default_scope(klass.get());
                value = TRY(runtime.eval_expression(spec.default_value, scope));
            }
            TRY(runtime.object_set_field_with_weak_write(object, spec, std::move(value), false));
            ++at;
        }
    }

    for (size_t i = 0; i < named.size(); ++i) {
        FieldArgument& argument = named[i];
        if (std::find(taken.begin(), taken.end(), static_cast<int32_t>(i)) != taken.end())
            continue;
        const FieldSpec* spec =
            argument.name ? object_model::first_field_spec(*klass, argument.name) : nullptr;
        if (!spec)
            return TevoCoreError::runtime(
                fmt::format("constructor for '{}' does not have a '{}' field", klass->name.view(),
                            argument.text));
        TRY(runtime.object_set_field_with_weak_write(object, *spec, std::move(argument.value),
                                                     false));
    }

    if (run_build &&
        runtime.object_has_method(*object.as<ObjectValue>(), MethodName(names().build)))
        TRY(runtime.call_object_method(object, MethodName(names().build), {}));
    return object;
}

} // namespace

std::optional<Result<Value>>
object_model::construct_with_written_names(EvalRuntime& runtime, const Value& callee,
                                           List<CallArgument> arguments,
                                           FunctionRef<Result<Value>(size_t)> value_of) {
    if (!callee.is(Kind::UserClass))
        return std::nullopt;
    for (const CallArgument& argument : arguments)
        if (argument.kind != CallArgument::Kind::Named ||
            argument.name.kind != DictKey::Kind::Identifier)
            return std::nullopt;
    Ref<UserClassValue> klass = callee.ref<UserClassValue>();
    if (collection_base_of(*klass))
        return std::nullopt;
    FieldArguments named;
    named.reserve(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        Result<Value> value = value_of(i);
        if (value.is_error())
            return Result<Value>(value.release_error());
        Symbol name = arguments[i].name.name;
        named.push_back({name, name.view(), value.release_value()});
    }
    return construct_object(runtime, klass, Value(), named, true);
}

namespace {

// What the site learns of a class it meets (see ConstructionSite).
void learn_class(object_model::ConstructionSite& site, const UserClassValue& klass,
                 List<CallArgument> arguments) {
    site.class_serial = klass.serial;
    site.by_plan = false;
    site.build = object_model::ConstructionSite::Build::Unknown;
    site.argument_of_field.clear();
    const ClassCache& cache = object_model::class_cache(klass);
    if (collection_base_of(klass) || cache.field_specs.size() != cache.declared_fields.size())
        return;
    for (const FieldSpec* spec : cache.field_specs)
        if (spec->declared_type || spec->is_weak ||
            (spec->default_value && !literal_default(spec->default_value)))
            return;
    FieldArguments named;
    for (const CallArgument& argument : arguments) {
        if (argument.kind != CallArgument::Kind::Named ||
            argument.name.kind != DictKey::Kind::Identifier)
            return;
        named.push_back({argument.name.name, argument.name.name.view(), Value()});
    }
    TakenArguments taken = arguments_taken_at_defaults(cache, named);
    if (static_cast<size_t>(std::count_if(taken.begin(), taken.end(),
                                          [](int32_t at) { return at != -1; })) != named.size())
        return;
    site.argument_of_field.assign(taken.begin(), taken.end());
    site.by_plan = true;
}

} // namespace

std::optional<Result<Value>>
object_model::construct_at_site(EvalRuntime& runtime, ConstructionSite& site, const Value& callee,
                                List<CallArgument> arguments,
                                FunctionRef<Result<Value>(size_t)> value_of) {
    if (!callee.is(Kind::UserClass))
        return std::nullopt;
    const auto& klass = *callee.as<UserClassValue>();
    if (site.class_serial != klass.serial) [[unlikely]]
        learn_class(site, klass, arguments);
    if (!site.by_plan)
        return construct_with_written_names(runtime, callee, arguments, value_of);
    absl::InlinedVector<Value, 4> values;
    for (size_t i = 0; i < arguments.size(); ++i) {
        Result<Value> value = value_of(i);
        if (value.is_error())
            return Result<Value>(value.release_error());
        values.push_back(value.release_value());
    }
    Value object = new_object(runtime, callee.ref<UserClassValue>());
    auto* record = object.as<ObjectValue>();
    const std::vector<const FieldSpec*>& specs = class_cache(klass).field_specs;
    record->fields.reserve(specs.size());
    for (size_t at = 0; at < specs.size(); ++at) {
        const FieldSpec& spec = *specs[at];
        int32_t taken = site.argument_of_field[at];
        Value value = taken != -1          ? std::move(values[taken])
                      : spec.default_value ? *literal_default(spec.default_value)
                                           : Value();
        // As object_set_field_with_weak_write stores into a field that is
        // neither typed nor weak.
        if (!value.is_number())
            value = Value::stored_with_weak_policy(std::move(value), false);
        record->fields.emplace_back(spec.name, std::move(value));
    }
    using Build = ConstructionSite::Build;
    if (site.build == Build::Unknown)
        site.build =
            runtime.object_has_method(*record, MethodName(names().build)) ? Build::Yes : Build::No;
    if (site.build == Build::Yes) {
        Result<Value> built = runtime.call_object_method(object, MethodName(names().build), {});
        if (built.is_error())
            return Result<Value>(built.release_error());
    }
    return Result<Value>(std::move(object));
}

Result<Value> EvalRuntime::construct_user_class_inner(const Value& klass_value,
                                                      CallArguments arguments, bool run_build) {
    Ref<UserClassValue> klass = klass_value.ref<UserClassValue>();
    Value base;
    if (Symbol collection = collection_base_of(*klass)) {
        CallArguments base_arguments;
        base_arguments.positional = arguments.positional;
        base = TRY(construct_builtin_class(collection.view(), std::move(base_arguments)));
    } else if (!arguments.positional.empty()) {
        return TevoCoreError::runtime(fmt::format(
            "constructor for '{}' does not accept positional arguments yet", klass->name.view()));
    }

    FieldArguments named;
    named.reserve(arguments.named.size());
    for (NamedArgument& argument : arguments.named)
        named.push_back({Symbol::find(argument.name), argument.name, std::move(argument.value)});
    return construct_object(*this, klass, std::move(base), named, run_build);
}

Result<Value> EvalRuntime::make_user_instance_without_build(const Value& klass, Named fields) {
    CallArguments arguments;
    arguments.named = std::move(fields);
    return construct_user_class_inner(klass, std::move(arguments), false);
}

Result<Value> EvalRuntime::construct_builtin_class(std::string_view name, CallArguments arguments) {
    if (std::optional<Result<Value>> collection =
            collection::construct_collection(collection_calls(), name, std::move(arguments)))
        return std::move(*collection);
    if (object_model::is_builtin_exception_class(name) && name != "BailOutException")
        return Value::string(TRY(exception_text(*this, name, arguments)));
    if (name == "Channel" || name == "CancellationSource") {
        TRY(collection::common::refuse_named(name, arguments.named));
        if (!arguments.positional.empty())
            return TevoCoreError::runtime(fmt::format("{}() expects no arguments", name));
        return name == "Channel" ? eval_hooks().make_channel()
                                 : eval_hooks().make_cancellation_source();
    }
    // A native class is made by its constructor row, if it has one.
    if (NativeAnswer made = native_library().construct_object(*this, name, arguments))
        return std::move(*made);
    return TevoCoreError::runtime(fmt::format("cannot call class '{}' yet", name));
}

Result<Value> EvalRuntime::eval_new_expression(const Unary* node, const EnvRef& scope) {
    // `new a.m(args)` and `new a.m` construct through `a`, which must have
    // one of these shapes itself, then call m on the result; the traits of
    // `with` apply only to a plain call.
    const Expr* operand = node->argument;
    List<Symbol> traits = node->traits;
    if (is<Call>(operand)) {
        auto* call = as<Call>(operand);
        if (is<MemberAccess>(call->callee)) {
            auto* member = as<MemberAccess>(call->callee);
            CallArguments arguments = TRY(eval_call_arguments(call->arguments, scope));
            Unary inner_new;
            inner_new.op = node->op;
            inner_new.argument = member->object;
            Value receiver = TRY(eval_new_expression(&inner_new, scope));
            return call_method(std::move(receiver), MethodName(member->member),
                               std::move(arguments));
        }
        Value callee = TRY(eval_expression(call->callee, scope));
        if (!traits.empty())
            callee =
                TRY(per_object_trait_class(TRY(deref_value(std::move(callee))), traits, scope));
        List<CallArgument> written = call->arguments;
        auto value_of = [&](size_t i) { return eval_expression(written[i].value, scope); };
        if (std::optional<Result<Value>> made =
                object_model::construct_with_written_names(*this, callee, written, value_of))
            return std::move(*made);
        CallArguments arguments = TRY(eval_call_arguments(call->arguments, scope));
        return call_value(std::move(callee), std::move(arguments));
    }
    if (is<MemberAccess>(operand)) {
        auto* member = as<MemberAccess>(operand);
        Unary inner_new;
        inner_new.op = node->op;
        inner_new.argument = member->object;
        Value receiver = TRY(eval_new_expression(&inner_new, scope));
        return call_method(std::move(receiver), MethodName(member->member), {});
    }
    return TevoCoreError::runtime("new expects a constructor call expression");
}

} // namespace tevo
