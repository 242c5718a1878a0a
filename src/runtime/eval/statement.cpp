// Statements: the statement-list loop, blocks with their optional scope,
// declarations, conditionals and loops, output and the exception
// statements.

#include "runtime/eval/binary_operators.h"
#include "runtime/eval/declarations.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/frame_guards.h"
#include "runtime/eval/loop_order.h"
#include "runtime/eval/statement_list.h"
#include "runtime/object/object.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

// Saturating conversion of a debug level to an unsigned 32-bit number.
uint32_t debug_level_of(double number) {
    // NaN has to be tested here because it fails every ordered comparison and would otherwise
    // reach the cast, and casting NaN to an integer is undefined. Zero and negatives share the
    // result 0, so -3 becomes 0.
    if (std::isnan(number) || number <= 0)
        return 0;
    // This bound keeps the cast below within range. What is left truncates toward zero, so 2.9
    // becomes level 2.
    if (number >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(number);
}

// A while loop's steps in the tree walker (loop_order.h).
struct WalkedWhileLoop : ControlFlowOutcomes {
    EvalRuntime& runtime;
    const WhileStatement* loop;
    // Held by reference, as is the runtime, so this struct may live only as long as the call that
    // built it.
    const EnvRef& scope;

    // The test runs in the scope around the loop, so it can't see names that a body with its own
    // lexical scope declares.
    Result<bool> test() {
        Value test = TRY(runtime.eval_expression(loop->test, scope));
        return runtime.value_is_truthy(test);
    }
    Outcome pass() { return runtime.eval_block(loop->body, scope); }
};

// A for loop's steps in the tree walker: a pass runs the body's statements
// in a scope of its own that binds the loop variable.
struct WalkedForLoop : ControlFlowOutcomes {
    EvalRuntime& runtime;
    const ForStatement* loop;
    const EnvRef& scope;

    // The unchecked view as a Binary holds because eval_for_statement takes the numeric path only
    // after testing for a Range operator.
    Result<runtime::NumberRange> range() {
        return runtime::eval_range_bounds(runtime, as<Binary>(loop->iterable), scope);
    }
    Result<Value> iterable() { return runtime.eval_expression(loop->iterable, scope); }
    Outcome pass(Value item) {
        // Each pass gets a new environment, so what one pass declares is gone from view in the
        // next.
        EnvRef iteration = Environment::make(scope);
        iteration->define_with_storage(loop->variable, std::move(item), !loop->is_const, false);
        // The statements run directly in the scope that holds the loop variable, not in a nested
        // block. A function declared at the top of the body under the loop variable's name is
        // therefore reported as a redeclaration.
        return runtime.leave_scope(iteration,
                                   runtime.eval_statements(loop->body->statements, iteration));
    }
    // The else block runs in the scope around the loop and doesn't see the loop variable. With no
    // else block the loop simply ends normally.
    Outcome otherwise() {
        return loop->else_block ? runtime.eval_block(loop->else_block, scope) : normal();
    }
};

} // namespace

// Opens no scope of its own: the caller decides which environment the declarations land in. A
// return, `last`, `next` or error stops the list at once and is handed up unchanged for the
// enclosing construct to interpret.
Result<ControlFlow> EvalRuntime::eval_statements(List<Stmt*> statements, const EnvRef& scope) {
    return run_statements(ControlFlowOutcomes(), *this, statements,
                          [&](const Stmt* statement) { return eval_statement(statement, scope); });
}

Result<ControlFlow> EvalRuntime::eval_block(const BlockStatement* block, const EnvRef& scope) {
    // Made before the scope is chosen, so both paths below run under it. As the first local it is
    // destroyed last, after leave_scope has produced the result.
    SpecialPropsLayer layer(*this);
    // Without a scope of its own, whatever the block declares lands in the caller's scope.
    if (!block->needs_lexical_scope)
        return eval_statements(block->statements, scope);
    EnvRef block_scope = Environment::make(scope);
    return leave_scope(block_scope, eval_statements(block->statements, block_scope));
}

Result<ControlFlow> EvalRuntime::eval_for_statement(const ForStatement* loop, const EnvRef& scope) {
    // The leading empty braces initialise the base struct of outcomes; the fields follow in
    // declaration order.
    WalkedForLoop walked{{}, *this, loop, scope};
    // A literal range is walked by its numeric bounds, without evaluating the range expression to
    // a value first. A range that arrives through a variable is not a Binary node here and takes
    // the general path.
    if (is<Binary>(loop->iterable) && as<Binary>(loop->iterable)->op == BinaryOp::Range)
        return for_each_number(walked);
    return for_each_item(walked, *this);
}

Result<ControlFlow> EvalRuntime::eval_statement(const Stmt* statement, const EnvRef& scope) {
    switch (statement->kind) {
    case StmtKind::Block: return eval_block(as<BlockStatement>(statement), scope);
    case StmtKind::VariableDeclaration: {
        auto* declaration = as<VariableDeclaration>(statement);
        Value value;
        // The initialiser is evaluated and checked before the name is declared, so it can't refer
        // to the new binding, and a failure declares nothing. Without an initialiser the check is
        // skipped and a default Value is declared.
        if (declaration->init) {
            value = TRY(eval_expression(declaration->init, scope));
            TRY(check_declared(*this, *declaration, value));
        }
        declare(*scope, *declaration, std::move(value));
        return ControlFlow::normal();
    }
    case StmtKind::VariableUnpackDeclaration:
        TRY(eval_variable_unpack_declaration(as<VariableUnpackDeclaration>(statement), scope));
        return ControlFlow::normal();
    case StmtKind::FunctionDeclaration: {
        auto* declaration = as<FunctionDeclaration>(statement);
        Value function = make_function_from_decl(declaration, scope);
        // Only this scope is searched, so a function may shadow one of the same name in an outer
        // scope.
        const Binding* existing = scope->find_here(declaration->name);
        auto redeclared = [&] {
            return TevoCoreError::runtime(
                fmt::format("Redeclaration of '{}' in the same scope", declaration->name.view()));
        };
        // A forward declaration tolerates no earlier binding, not even another forward
        // declaration.
        if (declaration->is_predeclared) {
            if (existing)
                return redeclared();
        } else if (existing) {
            // A full declaration completes a forward declaration in place:
            // every copy of the forward-declared value now reaches it.
            if (existing->value.is(Kind::Function)) {
                FunctionBody& body = *existing->value.as<FunctionValue>()->body;
                if (body.kind == FunctionBody::Kind::Predeclared) {
                    // Changing the kind also closes the slot. After a forward and a full
                    // declaration of f, a second full one finds Forwarded rather than Predeclared
                    // and falls through to the redeclaration error.
                    body.kind = FunctionBody::Kind::Forwarded;
                    body.forwarded = function.ref<FunctionValue>();
                    return ControlFlow::normal();
                }
            }
            return redeclared();
        }
        scope->define_with_storage(declaration->name, std::move(function), false, false);
        return ControlFlow::normal();
    }
    case StmtKind::ClassDeclaration: {
        auto* declaration = as<ClassDeclaration>(statement);
        Value klass = TRY(make_user_class_from_decl(declaration, scope));
        scope->define_with_storage(declaration->name, std::move(klass), false, false);
        return ControlFlow::normal();
    }
    case StmtKind::TraitDeclaration: {
        auto* declaration = as<TraitDeclaration>(statement);
        scope->define_with_storage(declaration->name, make_trait_from_decl(declaration, scope),
                                   false, false);
        return ControlFlow::normal();
    }
    case StmtKind::ImportDeclaration:
        TRY(eval_hooks().eval_import(as<ImportDeclaration>(statement), scope));
        return ControlFlow::normal();
    case StmtKind::IfStatement: {
        auto* conditional = as<IfStatement>(statement);
        // An "else if" chain is walked here rather than by recursion.
        for (;;) {
            Value test = TRY(eval_expression(conditional->test, scope));
            if (TRY(value_is_truthy(test)))
                return eval_block(conditional->consequent, scope);
            if (!conditional->alternate)
                return ControlFlow::normal();
            // A plain else ends the chain. With `if a, else if b, else c`, a false a moves on to
            // b, and a false b arrives here to run c; tests after the first true one are never
            // evaluated.
            if (!is<IfStatement>(conditional->alternate))
                return eval_statement(conditional->alternate, scope);
            conditional = as<IfStatement>(conditional->alternate);
        }
    }
    case StmtKind::WhileStatement: {
        WalkedWhileLoop walked{{}, *this, as<WhileStatement>(statement), scope};
        return while_holds(walked);
    }
    case StmtKind::ForStatement: return eval_for_statement(as<ForStatement>(statement), scope);
    case StmtKind::SwitchStatement:
        return eval_switch_statement(as<SwitchStatement>(statement), scope);
    case StmtKind::TryStatement: return eval_try_statement(as<TryStatement>(statement), scope);
    case StmtKind::ReturnStatement: {
        Value value = TRY(eval_optional_expr(as<ReturnStatement>(statement)->argument, scope));
        return ControlFlow::returning(std::move(value));
    }
    case StmtKind::LoopControlStatement: {
        // `next` yields a continuing outcome, which eval_switch_statement reads as falling through
        // to the following body, so directly inside a switch it doesn't reach the surrounding
        // loop.
        if (as<LoopControlStatement>(statement)->keyword == LoopControlKeyword::Last)
            return ControlFlow::breaking();
        return ControlFlow::continuing();
    }
    case StmtKind::ThrowStatement: {
        auto* node = as<ThrowStatement>(statement);
        Value value = TRY(eval_expression(node->argument, scope));
        annotate_exception_metadata(value, node->source_file, node->line);
        // A thrown string is carried as its text alone. Other values travel with both their text
        // and the value itself, and the text must be rendered before the value is moved away.
        if (value.is_string())
            return TevoCoreError::thrown(std::string(value.text()));
        std::string text = TRY(render_value(value));
        return thrown_value_error(std::move(text), std::move(value));
    }
    case StmtKind::DieStatement: {
        auto* node = as<DieStatement>(statement);
        Value value = TRY(eval_expression(node->argument, scope));
        Result<Value> dereferenced = deref_value(value);
        // A failed dereference is not reported; the value is then judged as it stands. This is a
        // reference, so the dereferenced result must stay alive beside it.
        const Value& plain = dereferenced.is_error() ? value : dereferenced.value();
        Value thrown;
        if (plain.is(Kind::Object)) {
            // Objects are thrown as they are, and only those whose class matches get the source
            // position added.
            if (class_matches(*plain.as<ObjectValue>()->klass))
                annotate_exception_metadata(value, node->source_file, node->line);
            thrown = value;
        } else {
            // Other values become the message of a new exception object. So `die "x"` throws an
            // object, where `throw "x"` throws plain text.
            std::string message = TRY(render_value(value));
            thrown =
                make_exception_object_with_code(message, node->source_file, node->line, Value());
        }
        std::string text = TRY(render_value(thrown));
        return thrown_value_error(std::move(text), std::move(thrown));
    }
    case StmtKind::PostfixConditionalStatement: {
        auto* node = as<PostfixConditionalStatement>(statement);
        Value test = TRY(eval_expression(node->test, scope));
        bool truth = TRY(value_is_truthy(test));
        // The chosen statement runs in the surrounding scope, so a declaration in it stays visible
        // afterwards.
        if (condition_lets_run(node->keyword, truth))
            return eval_statement(node->statement, scope);
        return ControlFlow::normal();
    }
    case StmtKind::KeywordStatement: {
        auto* node = as<KeywordStatement>(statement);
        switch (node->keyword) {
        case OutputKeyword::Say:
        case OutputKeyword::Print:
        case OutputKeyword::Warn: {
            std::vector<Value> values = TRY(eval_arguments(node->arguments, scope));
            std::string text;
            // The texts are joined without a separator and written in one call: "a" and "b" give
            // "ab". If rendering one value fails, nothing is written.
            for (const Value& value : values)
                text += TRY(render_value(value));
            if (node->keyword != OutputKeyword::Print)
                text += '\n';
            if (node->keyword == OutputKeyword::Warn)
                TRY(eval_hooks().emit_stderr(text));
            else
                TRY(eval_hooks().emit_stdout(text));
            return ControlFlow::normal();
        }
        case OutputKeyword::Debug: {
            // With no arguments an empty line is written whatever the debug level is.
            if (node->arguments.empty()) {
                TRY(eval_hooks().emit_stderr("\n"));
                return ControlFlow::normal();
            }
            Value level_value = TRY(eval_expression(node->arguments[0], scope));
            uint32_t level = debug_level_of(TRY(value_to_number(level_value)));
            // Tested before the message is evaluated, so a suppressed message has no side effects.
            // At debug level 1, a level of 2 is skipped, while 0 or a negative number passes at
            // any setting.
            if (level > debug_level())
                return ControlFlow::normal();
            std::string message;
            if (node->arguments.size() > 1) {
                Value second = TRY(eval_expression(node->arguments[1], scope));
                message = TRY(render_value(second));
            }
            message += '\n';
            TRY(eval_hooks().emit_stderr(message));
            return ControlFlow::normal();
        }
        case OutputKeyword::Assert: {
            // At debug level 0 the asserted expression is not evaluated at all, so a program can't
            // rely on its side effects.
            if (debug_level() == 0)
                return ControlFlow::normal();
            Value value = TRY(
                eval_optional_expr(node->arguments.empty() ? nullptr : node->arguments[0], scope));
            if (!TRY(value_is_truthy(value)))
                return TevoCoreError::thrown("Assertion failed");
            return ControlFlow::normal();
        }
        }
        return TevoCoreError::runtime("unknown statement");
    }
    case StmtKind::ExpressionStatement:
        TRY(eval_expression(as<ExpressionStatement>(statement)->expression, scope));
        return ControlFlow::normal();
    }
    return TevoCoreError::runtime("unknown statement");
}

} // namespace tevo
