#include "runtime/stdlib/marshal/free_names.h"

#include "common/names.h"
#include "common/stack.h"
#include "front/ast_visit.h"
#include "runtime/value/function.h"

#include <fmt/format.h>

namespace tevo::stdlib::marshal {

using namespace ast;

namespace {

const Symbol kSuper = Symbol::intern("super");

TevoCoreError unsupported(const Stmt* statement, std::string_view kind) {
    return TevoCoreError::runtime(fmt::format("Unsupported statement for marshal capture analysis: {} at {}:{}",
                                              kind, statement->source_file.view(), statement->line));
}

TevoCoreError nested_too_deeply() { return TevoCoreError::runtime("value graph nested too deeply"); }

void read(Symbol name, const NameSet& scope, NameSet& free) {
    if (!scope.contains(name))
        free.insert(name);
}

// The scope a parameter list opens: the parameters and `__argc__`.
NameSet with_parameters(const NameSet& scope, List<Parameter> params) {
    NameSet inner = scope;
    inner.insert(names().argc);
    for (const Parameter& param : params)
        inner.insert(param.name);
    return inner;
}

// Default values are evaluated in a scope of their own under the defining
// scope (a method's: under the receiver's), where no parameter is bound.
Result<void> collect_from_defaults(List<Parameter> params, const NameSet& scope, NameSet& free) {
    for (const Parameter& param : params)
        if (param.default_value)
            TRY(collect_free_names_from_expr(param.default_value, scope, free));
    return {};
}

Result<void> collect_from_statements(List<Stmt*> statements, NameSet& scope, NameSet& free) {
    for (const Stmt* statement : statements)
        TRY(collect_free_names_from_statement(statement, scope, free));
    return {};
}

// A block's statements in a scope of their own.
Result<void> collect_from_block(const BlockStatement* block, const NameSet& scope, NameSet& free) {
    if (!block)
        return {};
    NameSet inner = scope;
    return collect_from_statements(block->statements, inner, free);
}

Result<void> collect_from_parts(List<TemplatePart> parts, const NameSet& scope, NameSet& free) {
    for (const TemplatePart& part : parts)
        if (part.kind == TemplatePart::Kind::Expression)
            TRY(collect_free_names_from_expr(part.expression, scope, free));
    return {};
}

Result<void> collect_from_elements(List<Expr*> elements, const NameSet& scope, NameSet& free) {
    for (const Expr* element : elements)
        TRY(collect_free_names_from_expr(element, scope, free));
    return {};
}

Result<void> collect_from_entries(List<DictEntry> entries, const NameSet& scope, NameSet& free) {
    for (const DictEntry& entry : entries) {
        TRY(collect_free_names_from_dict_key(entry.key, scope, free));
        TRY(collect_free_names_from_expr(entry.value, scope, free));
    }
    return {};
}

// An operand evaluated with a name of the language's own bound around it:
// the topic `^^` of a pipe, the match `m` of a replacement.
Result<void> collect_with_bound(const Expr* operand, Symbol bound, const NameSet& scope, NameSet& free) {
    NameSet inner = scope;
    inner.insert(bound);
    return collect_free_names_from_expr(operand, inner, free);
}

Result<void> collect_from_binary(const Binary* binary, const NameSet& scope, NameSet& free) {
    if (binary->op == BinaryOp::PipeForward) {
        TRY(collect_free_names_from_expr(binary->left, scope, free));
        return collect_with_bound(binary->right, names().topic, scope, free);
    }
    if (binary->op == BinaryOp::PipeBackward) {
        TRY(collect_free_names_from_expr(binary->right, scope, free));
        return collect_with_bound(binary->left, names().topic, scope, free);
    }
    TRY(collect_free_names_from_expr(binary->left, scope, free));
    // `x can name` names a method, not a variable.
    if (binary->op == BinaryOp::Can && (is<Identifier>(binary->right) || is<StringLiteral>(binary->right)))
        return {};
    return collect_free_names_from_expr(binary->right, scope, free);
}

Result<void> collect_from_assignment(const Assignment* assignment, const NameSet& scope, NameSet& free) {
    TRY(collect_free_names_from_expr(assignment->left, scope, free));
    const Expr* right = assignment->right;
    if (assignment->op == AssignOp::Replace && is<Binary>(right) && as<Binary>(right)->op == BinaryOp::Replacement) {
        auto* arrow = as<Binary>(right);
        TRY(collect_free_names_from_expr(arrow->left, scope, free));
        return collect_with_bound(arrow->right, names().match, scope, free);
    }
    return collect_free_names_from_expr(right, scope, free);
}

// A try expression's block, then each handler's block with its binding
// (`e` when it names none).
Result<void> collect_from_try(const TryExpression* expression, const NameSet& scope, NameSet& free) {
    TRY(collect_from_block(expression->body, scope, free));
    for (const CatchClause& handler : expression->handlers) {
        NameSet inner = scope;
        inner.insert(handler.binding && handler.binding->name ? handler.binding->name : names().caught);
        TRY(collect_from_block(handler.body, inner, free));
    }
    return {};
}

// A method's body sees the receiver, the class's fields and its parameters.
Result<void> collect_from_method(const MethodDeclaration* method, const NameSet& member_scope, NameSet& free) {
    TRY(collect_from_defaults(method->params, member_scope, free));
    return collect_from_block(method->body, with_parameters(member_scope, method->params), free);
}

NameSet receiver_scope(const NameSet& scope) {
    NameSet inner = scope;
    inner.insert(names().self);
    inner.insert(names().this_);
    inner.insert(kSuper);
    return inner;
}

} // namespace

NameSet function_initial_bindings(const FunctionValue& function) {
    return with_parameters(NameSet(), function.params);
}

NameSet class_initial_bindings(const ClassDeclaration* declaration) {
    NameSet scope;
    scope.insert(declaration->name);
    for (const ClassMember& member : declaration->body)
        if (member.kind == ClassMember::Kind::Class)
            scope.insert(member.class_declaration->name);
    return scope;
}

NameSet trait_initial_bindings(const TraitDeclaration* declaration) {
    NameSet scope;
    scope.insert(declaration->name);
    return scope;
}

Result<void> collect_function_free_names(const FunctionValue& function, NameSet& free) {
    const FunctionBody& body = *function.body;
    TRY(collect_from_defaults(function.params, NameSet(), free));
    NameSet scope = function_initial_bindings(function);
    switch (body.kind) {
    case FunctionBody::Kind::Predeclared: return {};
    case FunctionBody::Kind::Forwarded: return collect_function_free_names(*body.forwarded, free);
    case FunctionBody::Kind::Block: return collect_from_statements(body.block->statements, scope, free);
    case FunctionBody::Kind::Expression: return collect_free_names_from_expr(body.expression, scope, free);
    }
    return {};
}

Result<void> collect_class_free_names(const ClassDeclaration* declaration, const NameSet& inherited_fields,
                                      NameSet& free) {
    if (stack_nearly_exhausted())
        return nested_too_deeply();
    NameSet scope = class_initial_bindings(declaration);
    if (declaration->base)
        read(declaration->base, scope, free);
    for (Symbol trait : declaration->traits)
        read(trait, scope, free);

    NameSet member_scope = receiver_scope(scope);
    member_scope.insert(inherited_fields.begin(), inherited_fields.end());
    for (const ClassMember& member : declaration->body)
        if (member.kind == ClassMember::Kind::Field)
            member_scope.insert(member.field->name);

    for (const ClassMember& member : declaration->body) {
        switch (member.kind) {
        case ClassMember::Kind::Field:
            if (member.field->default_value)
                TRY(collect_free_names_from_expr(member.field->default_value, scope, free));
            break;
        case ClassMember::Kind::Method: TRY(collect_from_method(member.method, member_scope, free)); break;
        case ClassMember::Kind::Class:
            TRY(collect_class_free_names(member.class_declaration, NameSet(), free));
            break;
        case ClassMember::Kind::Trait: TRY(collect_trait_free_names(member.trait_declaration, free)); break;
        }
    }
    return {};
}

Result<void> collect_trait_free_names(const TraitDeclaration* declaration, NameSet& free) {
    NameSet member_scope = receiver_scope(trait_initial_bindings(declaration));
    for (const ClassMember& member : declaration->body)
        if (member.kind == ClassMember::Kind::Method)
            TRY(collect_from_method(member.method, member_scope, free));
    return {};
}

Result<void> collect_free_names_from_statement(const Stmt* statement, NameSet& scope, NameSet& free) {
    if (stack_nearly_exhausted())
        return nested_too_deeply();
    auto expression = [&](const Expr* node) {
        return collect_free_names_from_expr(node, scope, free);
    };
    auto refused = [&](std::string_view kind) -> Result<void> {
        return unsupported(statement, kind);
    };
    return visit(
        statement,
        Overloaded{
            [&](const BlockStatement* block) { return collect_from_block(block, scope, free); },
            [&](const VariableDeclaration* declaration) -> Result<void> {
                TRY(expression(declaration->init));
                scope.insert(declaration->name);
                return {};
            },
            [&](const VariableUnpackDeclaration* declaration) -> Result<void> {
                TRY(expression(declaration->init));
                for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                    TRY(collect_free_names_from_dict_key(entry.key, scope, free));
                    TRY(expression(entry.default_value));
                }
                for_each_declared_name(declaration, [&](Symbol name) { scope.insert(name); });
                return {};
            },
            [&](const ImportDeclaration* import) -> Result<void> {
                if (import->condition)
                    TRY(expression(import->condition->test));
                if (!import->import_all)
                    for_each_declared_name(import, [&](Symbol name) { scope.insert(name); });
                return {};
            },
            [&](const IfStatement* branch) -> Result<void> {
                TRY(expression(branch->test));
                TRY(collect_from_block(branch->consequent, scope, free));
                if (branch->alternate) {
                    NameSet inner = scope;
                    TRY(collect_free_names_from_statement(branch->alternate, inner, free));
                }
                return {};
            },
            [&](const WhileStatement* loop) -> Result<void> {
                TRY(expression(loop->test));
                return collect_from_block(loop->body, scope, free);
            },
            [&](const ReturnStatement* node) { return expression(node->argument); },
            [&](const ThrowStatement* node) { return expression(node->argument); },
            [&](const DieStatement* node) { return expression(node->argument); },
            [&](const ExpressionStatement* node) { return expression(node->expression); },
            [&](const KeywordStatement* node) {
                return collect_from_elements(node->arguments, scope, free);
            },
            [&](const LoopControlStatement*) -> Result<void> { return {}; },
            [&](const ForStatement*) { return refused("ForStatement"); },
            [&](const SwitchStatement*) { return refused("SwitchStatement"); },
            [&](const TryStatement*) { return refused("TryStatement"); },
            [&](const PostfixConditionalStatement*) {
                return refused("PostfixConditionalStatement");
            },
            // Functions, classes and traits: their names, their bodies not walked.
            [&](const Stmt* declaration) -> Result<void> {
                for_each_declared_name(declaration, [&](Symbol name) { scope.insert(name); });
                return {};
            },
        });
}

Result<void> collect_free_names_from_expr(const Expr* expression, const NameSet& scope, NameSet& free) {
    if (!expression)
        return {};
    if (stack_nearly_exhausted())
        return nested_too_deeply();
    switch (expression->kind) {
    case ExprKind::Identifier: read(as<Identifier>(expression)->name, scope, free); return {};
    case ExprKind::NumberLiteral:
    case ExprKind::StringLiteral:
    case ExprKind::BinaryStringLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NullLiteral: return {};
    case ExprKind::RegexLiteral: return collect_from_parts(as<RegexLiteral>(expression)->parts, scope, free);
    case ExprKind::TemplateLiteral: return collect_from_parts(as<TemplateLiteral>(expression)->parts, scope, free);
    case ExprKind::ArrayLiteral: return collect_from_elements(as<ArrayLiteral>(expression)->elements, scope, free);
    case ExprKind::SetLiteral: return collect_from_elements(as<SetLiteral>(expression)->elements, scope, free);
    case ExprKind::BagLiteral: return collect_from_elements(as<BagLiteral>(expression)->elements, scope, free);
    case ExprKind::DictLiteral: return collect_from_entries(as<DictLiteral>(expression)->entries, scope, free);
    case ExprKind::PairListLiteral:
        return collect_from_entries(as<PairListLiteral>(expression)->entries, scope, free);
    case ExprKind::Unary: {
        auto* unary = as<Unary>(expression);
        for (Symbol trait : unary->traits)
            read(trait, scope, free);
        return collect_free_names_from_expr(unary->argument, scope, free);
    }
    case ExprKind::Binary: return collect_from_binary(as<Binary>(expression), scope, free);
    case ExprKind::Assignment: return collect_from_assignment(as<Assignment>(expression), scope, free);
    case ExprKind::Ternary: {
        auto* ternary = as<Ternary>(expression);
        TRY(collect_free_names_from_expr(ternary->test, scope, free));
        TRY(collect_free_names_from_expr(ternary->consequent, scope, free));
        return collect_free_names_from_expr(ternary->alternate, scope, free);
    }
    case ExprKind::DefinedOr: {
        auto* defined_or = as<DefinedOr>(expression);
        TRY(collect_free_names_from_expr(defined_or->left, scope, free));
        return collect_free_names_from_expr(defined_or->right, scope, free);
    }
    case ExprKind::Call: {
        auto* call = as<Call>(expression);
        TRY(collect_free_names_from_expr(call->callee, scope, free));
        return collect_free_names_from_call_arguments(call->arguments, scope, free);
    }
    case ExprKind::SuperCall:
        return collect_free_names_from_call_arguments(as<SuperCall>(expression)->arguments, scope, free);
    case ExprKind::MemberAccess: return collect_free_names_from_expr(as<MemberAccess>(expression)->object, scope, free);
    case ExprKind::PostfixUpdate:
        return collect_free_names_from_expr(as<PostfixUpdate>(expression)->argument, scope, free);
    case ExprKind::DynamicMemberCall: {
        auto* call = as<DynamicMemberCall>(expression);
        TRY(collect_free_names_from_expr(call->object, scope, free));
        TRY(collect_free_names_from_expr(call->member, scope, free));
        return collect_free_names_from_call_arguments(call->arguments, scope, free);
    }
    case ExprKind::Index: {
        auto* index = as<Index>(expression);
        TRY(collect_free_names_from_expr(index->object, scope, free));
        return collect_free_names_from_expr(index->index, scope, free);
    }
    case ExprKind::Slice: {
        auto* slice = as<Slice>(expression);
        TRY(collect_free_names_from_expr(slice->object, scope, free));
        TRY(collect_free_names_from_expr(slice->start, scope, free));
        return collect_free_names_from_expr(slice->end, scope, free);
    }
    case ExprKind::DictAccess: {
        auto* access = as<DictAccess>(expression);
        TRY(collect_free_names_from_expr(access->object, scope, free));
        return collect_free_names_from_dict_key(access->key, scope, free);
    }
    case ExprKind::Lambda: {
        auto* lambda = as<Lambda>(expression);
        TRY(collect_from_defaults(lambda->params, scope, free));
        return collect_free_names_from_expr(lambda->body, with_parameters(scope, lambda->params),
                                            free);
    }
    case ExprKind::FunctionExpression: {
        auto* function = as<FunctionExpression>(expression);
        TRY(collect_from_defaults(function->params, scope, free));
        return collect_from_block(function->body, with_parameters(scope, function->params), free);
    }
    case ExprKind::LetExpression: return collect_free_names_from_expr(as<LetExpression>(expression)->init, scope, free);
    case ExprKind::TryExpression: return collect_from_try(as<TryExpression>(expression), scope, free);
    case ExprKind::DoExpression: return collect_from_block(as<DoExpression>(expression)->body, scope, free);
    case ExprKind::AwaitExpression: return collect_from_block(as<AwaitExpression>(expression)->body, scope, free);
    case ExprKind::SpawnExpression: return collect_from_block(as<SpawnExpression>(expression)->body, scope, free);
    }
    return {};
}

Result<void> collect_free_names_from_call_arguments(List<CallArgument> arguments, const NameSet& scope,
                                                    NameSet& free) {
    for (const CallArgument& argument : arguments) {
        if (argument.kind == CallArgument::Kind::Named)
            TRY(collect_free_names_from_dict_key(argument.name, scope, free));
        TRY(collect_free_names_from_expr(argument.value, scope, free));
    }
    return {};
}

Result<void> collect_free_names_from_dict_key(const DictKey& key, const NameSet& scope, NameSet& free) {
    if (key.kind == DictKey::Kind::Expression)
        return collect_free_names_from_expr(key.expression, scope, free);
    return {};
}

} // namespace tevo::stdlib::marshal
