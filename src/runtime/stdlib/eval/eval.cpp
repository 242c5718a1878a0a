// `eval`: compile failures become Exception objects with an error code;
// the text's last expression statement is the result.

#include "runtime/stdlib/eval/eval.h"

#include "common/stack.h"
#include "runtime/stdlib/sdk/code_runtime.h"

#include <fmt/format.h>

namespace tevo::stdlib::eval {

namespace {

constexpr std::string_view kSourceName = "<std/eval>";

const char* error_code(TevoCoreError::Kind kind) {
    switch (kind) {
    case TevoCoreError::Kind::Lex: return "E_COMPILE_LEX";
    case TevoCoreError::Kind::Parse: return "E_COMPILE_SYNTAX";
    case TevoCoreError::Kind::IncompleteParse: return "E_COMPILE_INCOMPLETE";
    case TevoCoreError::Kind::Semantic: return "E_COMPILE_SEMANTIC";
    default: return nullptr;
    }
}

// The failures below are made out of line: their formatting buffers and
// temporaries would otherwise take room in the frame of every eval, and
// code that evals code nests those frames.

// A compile failure as a thrown Exception that a catch clause binds.
[[gnu::cold, gnu::noinline]] TevoCoreError
compile_failure(CodeRuntime& runtime, const TevoCoreError& error, const char* code) {
    static const Symbol source_name = Symbol::intern(kSourceName);
    Value exception = runtime.make_exception_object_with_code(
        error.message(), source_name, static_cast<uint32_t>(error.line()), Value::string(code));
    Result<std::string> text = runtime.render_value(exception);
    if (text.is_error())
        return text.release_error();
    return runtime.thrown_value_error(text.release_value(), std::move(exception));
}

[[gnu::cold, gnu::noinline]] TevoCoreError not_a_text(const Positional& positional) {
    return TevoCoreError::runtime(
        exception_text(ExceptionClass::Type,
                       fmt::format("eval expects String, got {}",
                                   positional.empty() ? "Null" : positional[0].type_name())));
}

[[gnu::cold, gnu::noinline]] TevoCoreError unknown_named_argument(std::string_view name) {
    return TevoCoreError::runtime(fmt::format("Unknown named argument '{}' for eval", name));
}

Result<Value> run_statements(CodeRuntime& runtime, const ast::Program& program,
                             const EnvRef& scope) {
    const auto& statements = program.statements;
    ControlFlow outcome = ControlFlow::normal();
    Value result;
    for (size_t i = 0; i < statements.size() && outcome.is_normal(); ++i) {
        const ast::Stmt* statement = statements[i];
        bool last = i + 1 == statements.size();
        if (last && ast::is<ast::ExpressionStatement>(statement))
            return runtime.eval_expression(ast::as<ast::ExpressionStatement>(statement)->expression,
                                           scope);
        outcome = TRY(runtime.eval_statement(statement, scope));
    }
    switch (outcome.kind) {
    case ControlFlow::Kind::Normal: return result;
    case ControlFlow::Kind::Return:
        return TevoCoreError::runtime("return is not valid in std/eval");
    case ControlFlow::Kind::Continue:
    case ControlFlow::Kind::Break:
        return TevoCoreError::runtime("loop control is not valid in std/eval");
    }
    return result;
}

Result<Value> eval(NativeCall& call) {
    CodeRuntime runtime(call.runtime);
    Positional& positional = call.positional();
    if (positional.empty() || !positional[0].is_string())
        return not_a_text(positional);
    // A "deny_{capability}" argument that is true denies it while the text
    // runs.
    for (const NamedArgument& argument : call.named())
        if (!capability_denied_by(argument.name))
            return unknown_named_argument(argument.name);
    EnvRef caller = runtime.innermost_caller_scope();
    if (!caller)
        return TevoCoreError::runtime("eval requires an active caller scope");
    EnvRef scope = Environment::make(caller);
    // Nested evals nest their scopes: the names of the text must not be
    // looked for through the whole chain at every level.
    scope->remember_free_names();
    if (stack_lacks_room(kCompileStackBytes))
        return TevoCoreError::stack_exhausted();

    Result<ProgramRef> compiled = runtime.compile_script(positional[0].text(), kSourceName);
    if (compiled.is_error()) {
        const char* code = error_code(compiled.error().kind());
        if (!code)
            return compiled.release_error();
        return compile_failure(runtime, compiled.error(), code);
    }
    ProgramRef program = compiled.release_value();

    std::vector<std::string_view> denials;
    for (const NamedArgument& argument : call.named())
        if (TRY(runtime.value_is_truthy(argument.value)))
            denials.push_back(argument.name);
    if (!denials.empty()) {
        runtime.push_special_props_scope();
        for (std::string_view name : denials)
            runtime.set_special_prop(name, Value::boolean(true));
    }
    Result<Value> result = runtime.with_current_program(
        program, [&] { return run_statements(runtime, *program, scope); });
    if (!denials.empty()) {
        // The `__demolish__` of what dies with the text's scope is the
        // text's own code: the scope is left as a block is, while the
        // denials still hold.
        result = runtime.leave_scope(scope, std::move(result));
        runtime.pop_special_props_scope();
        return result;
    }
    // Functions, classes and traits the text declared hold its scope (a
    // class and a trait through their methods too) and the scope holds
    // them: it is left like a block, so that all of it goes once nothing
    // else holds a part of it.
    runtime.release_left_scope(scope);
    return result;
}

// The text's capability denials come as named arguments.
constexpr FunctionRow kFunctions[] = {{"eval", eval, kPassed}};
constexpr ImportPath kPaths[] = {{.path = "std/eval", .functions = kFunctions}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::eval
