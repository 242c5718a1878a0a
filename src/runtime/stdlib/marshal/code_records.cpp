/*
 * Turns functions, classes and traits into code records: rendered source, captured constants and
 * the ids of the records the code depends on. Each encoder reserves an id, returns at once if the
 * value already had one, then gathers the free names and hands them to write_record, which
 * resolves them in the code's own environment. Dependencies found there go back through the same
 * encoders, so the graph is walked depth first, with DumpState keeping the ids and the records.
 * The number and function-text helpers also work on their own.
 */
#include "runtime/stdlib/marshal/code_records.h"

#include "common/error.h"
#include "common/names.h"
#include "common/stack.h"
#include "runtime/object/object.h"
#include "runtime/stdlib/marshal/cbor/cbor_codec.h"
#include "runtime/stdlib/marshal/free_names.h"
#include "runtime/stdlib/sdk/code_runtime.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

// analyse_code skips this name and the system name before any lookup, so neither can end up in a
// record.
const Symbol kGlobal = Symbol::intern("__global__");

// What a free name of the code resolves to, sorted into the two lists a
// record keeps, each in byte order of the names.
struct CodeAnalysis {
    // Scalars, whose values are written into the record itself.
    std::vector<std::pair<Symbol, Value>> captures;
    // Functions, classes and traits, which get records of their own and are referred to by id.
    std::vector<std::pair<Symbol, Value>> dependencies;
};

// Everything of one piece of code that its record is made from.
struct CodeParts {
    CodeKind kind;
    // Names the code binds itself; analyse_code excuses one of these when the environment has no
    // binding for it.
    NameSet initial;
    FreeNames free;
    EnvRef environment;
};

// Compares the text, so the order in a record does not hang on how the name set happens to
// iterate.
bool by_text(Symbol left, Symbol right) {
    return left.str() < right.str();
}

// Must list the same kinds as encode_scalar_capture: one added only here would pass the analysis
// and then be refused while the record is written.
bool is_capturable_scalar(const Value& value) {
    switch (value.kind()) {
    case Kind::Null:
    case Kind::Boolean:
    case Kind::Number:
    case Kind::String:
    case Kind::BinaryString: return true;
    default: return false;
    }
}

// Sorts each free name by what it is bound to. With `limit` a const 5 and `helper` a const
// function, `limit` becomes a capture and `helper` a dependency. Names are taken in byte order, so
// when several are bad, the first in that order is the one reported.
Result<CodeAnalysis> analyse_code(CodeRuntime& runtime, const CodeParts& code) {
    std::vector<Symbol> names_read(code.free.all.begin(), code.free.all.end());
    std::sort(names_read.begin(), names_read.end(), by_text);
    CodeAnalysis analysis;
    for (Symbol name : names_read) {
        if (name == kGlobal || name == names().system)
            continue;
        // The lookup comes before the test for the code's own names: one that is also bound
        // outside is recorded like any other, and only an unbound one is excused.
        std::optional<CodeRuntime::Binding> binding =
            runtime.marshal_binding(code.environment, name.view());
        // A parameter's name that a default reads is bound nowhere when the
        // defining scope does not bind it: the default fails at each call,
        // the loaded code's as the original's.
        if (!binding &&
            (code.initial.contains(name) || code.free.only_by_sibling_defaults.contains(name)))
            continue;
        if (!binding)
            return TevoCoreError::runtime(
                fmt::format("Code source references unresolved name '{}'", name.view()));
        const Value& value = binding->value;
        switch (value.kind()) {
        case Kind::NativeFunction:
        case Kind::NativeClass: continue; // the loading runtime has its own
        case Kind::UserClass:
            // Goes by the class's own name, not the name it is bound under; a class whose name
            // maps to an exception class gets no record.
            if (exception_class_of_name(value.as<UserClassValue>()->name.view()) !=
                ExceptionClass::None)
                continue;
            [[fallthrough]];
        case Kind::Function:
        case Kind::Trait:
            // A record fixes the dependency at dump time, so a name that could later be bound to
            // something else is refused.
            if (!binding->is_immutable)
                return TevoCoreError::runtime(
                    fmt::format("Code dependency '{}' is not const", name.view()));
            analysis.dependencies.emplace_back(name, value);
            continue;
        default:
            // Tested before the kind, so a non-const array is reported as not const rather than as
            // not scalar.
            if (!binding->is_immutable)
                return TevoCoreError::runtime(
                    fmt::format("Code capture '{}' is not const", name.view()));
            if (!is_capturable_scalar(value))
                return TevoCoreError::runtime(
                    fmt::format("Code capture '{}' is not a scalar value", name.view()));
            analysis.captures.emplace_back(name, value);
        }
    }
    return analysis;
}

Result<CborValue> encode_scalar_capture(const Value& value) {
    switch (value.kind()) {
    case Kind::Null: return CborValue();
    case Kind::Boolean: return CborValue::boolean(value.as_boolean());
    // Can still fail: a const holding NaN or an infinity is refused by encode_number.
    case Kind::Number: return encode_number(value.as_number());
    case Kind::String: return CborValue::text(std::string(value.text()));
    case Kind::BinaryString: return CborValue::bytes(std::string(value.text()));
    default:
        return TevoCoreError::runtime(
            fmt::format("Capture value of type {} is not scalar", value.type_name()));
    }
}

// Passes the name used by the depending code as the preferred one, so that the dependency's record
// is bound under the name the source text reads.
Result<uint32_t> encode_internal_dependency(CodeRuntime& runtime, Symbol name, const Value& value,
                                            DumpState& state) {
    switch (value.kind()) {
    case Kind::Function: return encode_function_code(runtime, value, state, name.view());
    case Kind::UserClass: return encode_class_code(runtime, value, state, name.view());
    case Kind::Trait: return encode_trait_code(runtime, value, state, name.view());
    default:
        return TevoCoreError::runtime(fmt::format("Code dependency '{}' has unsupported type {}",
                                                  name.view(), value.type_name()));
    }
}

// Resolves the code's free names and writes the record; the dependencies
// may write records of their own first.
Result<void> write_record(CodeRuntime& runtime, uint32_t id, const CodeParts& code,
                          std::string source, DumpState& state) {
    // The whole analysis runs before any dependency is encoded, so an unresolved or non-const name
    // of this code is reported ahead of errors in the code it depends on.
    CodeAnalysis analysis = TRY(analyse_code(runtime, code));
    CborValue::Array captures;
    for (const auto& [name, value] : analysis.captures) {
        CborValue::Array capture;
        capture.push_back(CborValue::text(name.str()));
        capture.push_back(TRY(encode_scalar_capture(value)));
        captures.push_back(CborValue::array(std::move(capture)));
    }
    CborValue::Array dependencies;
    for (const auto& [name, value] : analysis.dependencies) {
        // May recurse into write_record for another id. A function that reads its own name gets
        // back the id already reserved for it, which ends the cycle.
        uint32_t code_id = TRY(encode_internal_dependency(runtime, name, value, state));
        // Carries the id but no name, unlike a capture, which is a name and value pair; the name
        // has already gone to the dependency's own record.
        dependencies.push_back(
            CborValue::array({CborValue::integer(0), CborValue::integer(code_id)}));
    }
    // Comes last, so where A depends on B, B's record is set before A's. In a cycle, B's record
    // refers to A's id while A is still only reserved.
    state.set_code(id, code.kind, std::move(source), std::move(captures), std::move(dependencies));
    return {};
}

// The code id of a value, or its reservation with the record's binding
// name chosen: the name depending code uses, else the value's own name,
// else one made from the id.
struct Reserved {
    uint32_t id;
    // When false, the record is written or being written further up the stack, and the caller must
    // return the id without writing it again.
    bool is_new;
};
Result<Reserved> reserve_record(const Value& code, Symbol own_name,
                                std::string_view generated_prefix,
                                std::optional<std::string_view> preferred, DumpState& state) {
    // Every encoder passes through here on each level of dependency, so a long chain ends in an
    // error instead of overflowing the stack.
    if (stack_nearly_exhausted())
        return TevoCoreError::runtime("value graph nested too deeply");
    // Has to happen before the free names are followed, since the reservation is what a cyclic
    // reference finds.
    auto [id, is_new] = state.reserve_code_pointer(code);
    if (!is_new) {
        // The record already has a name, so a further user's name must be claimed for it, and a
        // failed claim fails the dump of that user.
        if (preferred)
            TRY(state.claim_code_name(id, *preferred));
        return Reserved{id, false};
    }
    // The last argument is true only for a name made from the id. An unnamed function with id 7
    // becomes `__tevo_marshal_fn_7`.
    if (preferred && is_identifier(*preferred))
        state.name_code(id, std::string(*preferred), false);
    else if (own_name && is_identifier(own_name.view()))
        state.name_code(id, own_name.str(), false);
    else
        state.name_code(id, fmt::format("{}{}", generated_prefix, id), true);
    return Reserved{id, true};
}

// A class or trait is written from its declaration and resolved in the
// scope it was declared in; one the runtime made has neither.
Result<void> require_source(std::string_view word, Symbol name, const void* declaration,
                            const EnvRef& scope) {
    // The pointer is only tested for null; being untyped, it takes class and trait declarations
    // alike.
    if (!declaration)
        return TevoCoreError::runtime(
            fmt::format("{} value {} does not have TevoScript source", word, name.view()));
    if (!scope)
        return TevoCoreError::runtime(fmt::format(
            "{} value {} does not have a marshalable lexical environment", word, name.view()));
    return {};
}

// The function whose text stands for this one: a forward declaration
// stands for the definition that completed it.
const FunctionValue& defined_function(const FunctionValue& function) {
    const FunctionValue* defined = &function;
    // Stops at the first function that is not forwarded, or at a forwarded one with no target,
    // which render_function_value then gives a body that dies.
    while (defined->body->kind == FunctionBody::Kind::Forwarded && defined->body->forwarded)
        defined = defined->body->forwarded.get();
    return *defined;
}

// A lambda of the form `-> body`, whose one parameter is the topic `^^`.
bool takes_topic_only(const FunctionValue& function) {
    if (function.params.size() != 1)
        return false;
    const ast::Parameter& parameter = function.params[0];
    // A declared type or a default value would be lost in the short form, so either one rules it
    // out.
    return parameter.name == names().topic && parameter.optional && !parameter.variadic &&
           !parameter.declared_type && !parameter.default_value;
}

} // namespace

namespace {

TevoCoreError not_finite() {
    return TevoCoreError::runtime("Number value is not finite");
}

// The integer a finite Number is written as, when it is one.
std::optional<int64_t> safe_integer(double number) {
    // Negative zero is kept out because an integer would lose its sign, and the range test also
    // keeps the cast defined. 3.0 gives 3, while 0.5 and -0.0 give nothing and stay floats.
    if (std::trunc(number) == number && !(number == 0 && std::signbit(number)) &&
        std::fabs(number) <= static_cast<double>(cbor::kMaxSafeInteger))
        return static_cast<int64_t>(number);
    return std::nullopt;
}

} // namespace

Result<CborValue> encode_number(double number) {
    if (!std::isfinite(number))
        return not_finite();
    if (std::optional<int64_t> integer = safe_integer(number))
        return CborValue::integer(*integer);
    return CborValue::number(number);
}

// Writes the bytes that encode_number followed by encode_item would, without building a CborValue.
// Both paths choose through safe_integer and must keep doing so, or one number would have two
// encodings. A refused number leaves `out` untouched.
Result<void> write_number(double number, std::string& out) {
    if (!std::isfinite(number))
        return not_finite();
    if (std::optional<int64_t> integer = safe_integer(number))
        cbor::append_integer(*integer, out);
    else
        cbor::append_float(number, out);
    return {};
}

// The order of the parts is the written syntax: an optional `n` of type `Number` with the default
// `1` gives `Number n? := 1`.
std::string render_parameter(const ast::Parameter& parameter) {
    std::string text;
    if (parameter.variadic)
        text += "...";
    if (parameter.declared_type) {
        text += parameter.declared_type.view();
        text += ' ';
    }
    text += parameter.name.view();
    if (parameter.optional)
        text += '?';
    if (parameter.default_value) {
        text += " := ";
        text += codegen::render_expr(parameter.default_value, 0);
    }
    return text;
}

// Follows forwarding itself, so a forward declaration and its definition give the same text. The
// function's name is not part of the text; encode_function_code hands it to the record separately.
std::string render_function_value(const FunctionValue& value) {
    const FunctionValue& function = defined_function(value);
    const FunctionBody& body = *function.body;
    // The topic parameter has no written form: such a lambda is written as
    // the placeholder lambda it came from.
    if (body.kind == FunctionBody::Kind::Expression && !function.is_async &&
        takes_topic_only(function))
        return "-> (" + codegen::render_expr(body.expression, 0) + ")";
    std::string text;
    if (function.is_async)
        text += "async ";
    text += "function (";
    for (size_t i = 0; i < function.params.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += render_parameter(function.params[i]);
    }
    text += ')';
    if (function.return_type) {
        text += " -> ";
        text += function.return_type.view();
    }
    text += ' ';
    switch (body.kind) {
    // An expression body becomes a block with one return: `x + 1` is written `{ return x + 1; }`.
    case FunctionBody::Kind::Expression:
        text += "{ return ";
        text += codegen::render_expr(body.expression, 0);
        text += "; }";
        break;
    case FunctionBody::Kind::Block: text += codegen::render_block(body.block); break;
    // A function that was never given a body still yields complete source, which fails when called
    // and not when loaded.
    case FunctionBody::Kind::Predeclared:
    case FunctionBody::Kind::Forwarded: text += "{ die \"Function has no body\"; }"; break;
    }
    return text;
}

// The id is reserved for the value passed in, before its definition is looked up.
Result<uint32_t> encode_function_code(CodeRuntime& runtime, const Value& value, DumpState& state,
                                      std::optional<std::string_view> preferred) {
    const FunctionValue& function = *value.as<FunctionValue>();
    Reserved record =
        TRY(reserve_record(value, function.name, "__tevo_marshal_fn_", preferred, state));
    if (!record.is_new)
        return record.id;
    const FunctionValue& defined = defined_function(function);
    std::string source = render_function_value(defined);
    FreeNames free = TRY(function_free_names(defined));
    // Text, bindings and free names come from the definition, while the environment is that of the
    // value passed in.
    CodeParts code{CodeKind::Function, function_initial_bindings(defined), std::move(free),
                   function.env};
    TRY(write_record(runtime, record.id, code, std::move(source), state));
    return record.id;
}

Result<uint32_t> encode_class_code(CodeRuntime& runtime, const Value& value, DumpState& state,
                                   std::optional<std::string_view> preferred) {
    const UserClassValue& klass = *value.as<UserClassValue>();
    Reserved record =
        TRY(reserve_record(value, klass.name, "__tevo_marshal_class_", preferred, state));
    if (!record.is_new)
        return record.id;
    // Comes before the steps below because they read the declaration and the scope without testing
    // them.
    TRY(require_source("Class", klass.name, klass.declaration(), klass.body().scope));
    // Methods read the fields of the whole chain by their bare names.
    NameSet fields;
    for (const FieldSpec* spec : runtime.collect_field_specs(klass))
        fields.insert(spec->name);
    // The field set must be complete by now, inherited fields included, since this call settles
    // which names are left to resolve.
    FreeNames free = TRY(class_free_names(klass.declaration(), fields));
    CodeParts code{CodeKind::Class, class_initial_bindings(klass.declaration()), std::move(free),
                   klass.body().scope};
    TRY(write_record(runtime, record.id, code,
                     codegen::render_class_declaration(klass.declaration()), state));
    return record.id;
}

// Follows the same steps as encode_class_code, but a trait has no chain of fields to collect
// first.
Result<uint32_t> encode_trait_code(CodeRuntime& runtime, const Value& value, DumpState& state,
                                   std::optional<std::string_view> preferred) {
    const TraitValue& trait = *value.as<TraitValue>();
    Reserved record =
        TRY(reserve_record(value, trait.name, "__tevo_marshal_trait_", preferred, state));
    if (!record.is_new)
        return record.id;
    TRY(require_source("Trait", trait.name, trait.declaration, trait.scope));
    FreeNames free = TRY(trait_free_names(trait.declaration));
    CodeParts code{CodeKind::Trait, trait_initial_bindings(trait.declaration), std::move(free),
                   trait.scope};
    TRY(write_record(runtime, record.id, code, codegen::render_trait_declaration(trait.declaration),
                     state));
    return record.id;
}

} // namespace tevo::stdlib::marshal
