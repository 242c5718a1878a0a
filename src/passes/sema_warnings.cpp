// The "but weak" warning: scalar values are copied, never shared, so a weak
// binding of a scalar type holds its value like any other.

#include "front/ast_visit.h"
#include "front/ast_walk.h"
#include "passes/sema.h"

#include <fmt/format.h>

namespace tevo::sema {

using namespace ast;

namespace {

// The match is on the exact type name, so a declared type spelled in any other way counts as not
// scalar and draws no warning. A new scalar type has to be added here before the warning can cover
// it.
bool is_scalar_type(Symbol type) {
    return type == "Null" || type == "Number" || type == "String" || type == "Regexp" ||
           type == "Boolean" || type == "BinaryString";
}

// The test on default_value is needed because collect_expression_warnings reads the kind of its
// argument at once and so must not be given null.
void walk_parameter_defaults(List<Parameter> params, std::vector<std::string>& warnings) {
    for (const Parameter& parameter : params) {
        if (parameter.default_value)
            collect_expression_warnings(parameter.default_value, warnings);
    }
}

// Names and string keys hold no expression, so there is nothing to descend into for them.
void walk_key(const DictKey& key, std::vector<std::string>& warnings) {
    if (key.kind == DictKey::Kind::Expression)
        collect_expression_warnings(key.expression, warnings);
}

// Declared ahead because the three functions call each other: a class can hold classes and traits,
// whose members come back through here.
void walk_members(List<ClassMember> members, bool fields_and_classes,
                  std::vector<std::string>& warnings);

void walk_class(const ClassDeclaration* declaration, std::vector<std::string>& warnings) {
    walk_members(declaration->body, true, warnings);
}

void walk_trait(const TraitDeclaration* declaration, std::vector<std::string>& warnings) {
    walk_members(declaration->body, false, warnings);
}

// A class walks every member; a trait only its methods.
void walk_members(List<ClassMember> members, bool whole_class, std::vector<std::string>& warnings) {
    for (const ClassMember& member : members) {
        switch (member.kind) {
        // A trait's field defaults are passed over here, so a weak scalar let-expression inside
        // one draws no warning, while the same default in a class does.
        case ClassMember::Kind::Field:
            if (whole_class && member.field->default_value)
                collect_expression_warnings(member.field->default_value, warnings);
            break;
        // Parameter defaults go before the body, which keeps the warnings in source order. The
        // body is dereferenced without a test, so a method must have one by the time this runs.
        case ClassMember::Kind::Method:
            walk_parameter_defaults(member.method->params, warnings);
            collect_statement_warnings(member.method->body->statements, warnings);
            break;
        case ClassMember::Kind::Class:
            if (whole_class)
                walk_class(member.class_declaration, warnings);
            break;
        case ClassMember::Kind::Trait:
            if (whole_class)
                walk_trait(member.trait_declaration, warnings);
            break;
        }
    }
}

// Overload resolution picks the branch: the four declaration types match their own lambda exactly,
// and other statements convert to the base pointer and take the last one. A statement type that
// needs special care gets its own lambda here.
void walk_statement(const Stmt* statement, std::vector<std::string>& warnings) {
    visit(statement,
          Overloaded{
              [&](const VariableDeclaration* declaration) {
                  // The binding is checked before its initializer, so its own warning comes ahead
                  // of those found inside the initializer.
                  collect_weak_decl_warning(declaration->is_weak_storage,
                                            declaration->declared_type, declaration->name,
                                            declaration->line, warnings);
                  if (declaration->init)
                      collect_expression_warnings(declaration->init, warnings);
              },
              [&](const VariableUnpackDeclaration* declaration) {
                  // Unlike the initializer of a plain declaration, this one is not tested for
                  // null, so an unpacking must have it. It is walked once, then each entry gives
                  // its key, its binding and its default in that order.
                  collect_expression_warnings(declaration->init, warnings);
                  for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
                      walk_key(entry.key, warnings);
                      collect_weak_decl_warning(entry.is_weak_storage, entry.declared_type,
                                                entry.name, entry.line, warnings);
                      if (entry.default_value)
                          collect_expression_warnings(entry.default_value, warnings);
                  }
              },
              [&](const ClassDeclaration* declaration) { walk_class(declaration, warnings); },
              [&](const TraitDeclaration* declaration) { walk_trait(declaration, warnings); },
              // Every other statement is walked child by child, in field order.
              [&](const Stmt* other) {
                  // The generic lambda is instantiated for each child pointer type, and the choice
                  // is made at compile time: expressions go to the expression walk, the rest are
                  // taken as statements.
                  for_each_child(other, [&](auto* child) {
                      if constexpr (std::is_same_v<decltype(child), const Expr*>)
                          collect_expression_warnings(child, warnings);
                      else
                          walk_statement(child, warnings);
                  });
              },
          });
}

} // namespace

void collect_weak_decl_warning(bool is_weak, Symbol declared_type, Symbol name, uint32_t line,
                               std::vector<std::string>& warnings) {
    if (!is_weak || !declared_type || !is_scalar_type(declared_type))
        return;
    warnings.push_back(fmt::format("SemanticWarning at line {}: 'but weak' on {} binding '{}' has "
                                   "no effect because {} values are scalar",
                                   line, declared_type.view(), name.view(), declared_type.view()));
}

// Warnings are appended in statement order to the caller's vector, and what it already holds is
// kept.
void collect_statement_warnings(List<Stmt*> statements, std::vector<std::string>& warnings) {
    for (const Stmt* statement : statements)
        walk_statement(statement, warnings);
}

// The expression must not be null. This function and walk_statement call each other, so statements
// nested in expressions are reached too.
void collect_expression_warnings(const Expr* expression, std::vector<std::string>& warnings) {
    switch (expression->kind) {
    // Handled apart from the default case because the binding itself needs the weak check, which a
    // walk over its children would not make.
    case ExprKind::LetExpression: {
        auto* let = as<LetExpression>(expression);
        collect_weak_decl_warning(let->is_weak_storage, let->declared_type, let->name, let->line,
                                  warnings);
        if (let->init)
            collect_expression_warnings(let->init, warnings);
        return;
    }
    case ExprKind::Lambda:
        // Only the body: a lambda's parameter defaults have never been
        // walked for warnings (a function's are), and what a run prints
        // stays as it is.
        collect_expression_warnings(as<Lambda>(expression)->body, warnings);
        return;
    default:
        // Every other kind is walked child by child, in field order.
        ast::for_each_child(expression, [&](auto* child) {
            if constexpr (std::is_same_v<decltype(child), const Expr*>)
                collect_expression_warnings(child, warnings);
            else
                walk_statement(child, warnings);
        });
        return;
    }
}

} // namespace tevo::sema
