#include "runtime/stdlib/marshal/free_names.h"

#include "common/names.h"
#include "passes/scope_resolver.h"
#include "runtime/value/function.h"

#include <fmt/format.h>
#include <optional>
#include <vector>

namespace tevo::stdlib::marshal {

using namespace ast;
using passes::CodeKind;

namespace {

const Symbol kSuper = Symbol::intern("super");

TevoCoreError unsupported(const Stmt& statement, std::string_view kind) {
    return TevoCoreError::runtime(
        fmt::format("Unsupported statement for marshal capture analysis: {} at {}:{}", kind,
                    statement.source_file.view(), statement.line));
}

// What a class's or trait's parts see bound besides their own names: field
// defaults the class's names (`initial`), methods the receiver's as well
// (`receiver`: the receiver itself, `super` and a class's fields).
struct MemberScope {
    bool is_trait;
    NameSet initial;
    NameSet receiver;
};

MemberScope member_scope(bool is_trait, NameSet initial) {
    MemberScope scope{is_trait, std::move(initial), {}};
    scope.receiver = scope.initial;
    scope.receiver.insert(names().self);
    scope.receiver.insert(names().this_);
    scope.receiver.insert(kSuper);
    return scope;
}

MemberScope class_scope(const ClassDeclaration* declaration, const NameSet& inherited_fields) {
    MemberScope scope = member_scope(false, class_initial_bindings(declaration));
    scope.receiver.insert(inherited_fields.begin(), inherited_fields.end());
    for (const ClassMember& member : declaration->body)
        if (member.kind == ClassMember::Kind::Field)
            scope.receiver.insert(member.field->name);
    return scope;
}

// Listens to the name resolver walking one piece of code: a function's
// free names are what the function reads from outside; a class's or
// trait's, what its methods and field defaults read from outside that
// their member scope does not bind, and the classes and traits it names
// as its heritage.
class FreeNameFinder : public passes::ScopeListener {
public:
    explicit FreeNameFinder(std::optional<MemberScope> root) {
        if (root)
            m_members.push_back(std::move(*root));
    }

    Result<FreeNames> result() && {
        if (m_refusal)
            return std::move(*m_refusal);
        return std::move(m_free);
    }

    // A class's base and traits, read where the class is declared.
    void heritage(const ClassDeclaration* declaration) {
        const NameSet& initial = m_members.back().initial;
        if (declaration->base && !initial.contains(declaration->base))
            read(declaration->base, false);
        for (Symbol trait : declaration->traits)
            if (!initial.contains(trait))
                read(trait, false);
    }

    void identifier(Identifier&, std::optional<passes::Resolution>) override {}

    void statement(const Stmt& statement) override {
        if (m_refusal)
            return;
        switch (statement.kind) {
        case StmtKind::ForStatement: m_refusal = unsupported(statement, "ForStatement"); break;
        case StmtKind::SwitchStatement:
            m_refusal = unsupported(statement, "SwitchStatement");
            break;
        case StmtKind::TryStatement: m_refusal = unsupported(statement, "TryStatement"); break;
        case StmtKind::PostfixConditionalStatement:
            m_refusal = unsupported(statement, "PostfixConditionalStatement");
            break;
        default: break;
        }
    }

    bool enter_code(CodeKind kind, const void* node) override {
        bool walked = walks(kind, node);
        m_nested += walked;
        return walked;
    }

    void code_left(CodeKind kind, const void*, std::span<const passes::Capture> captures) override {
        if (m_nested == 0) { // the code resolved itself
            if (m_members.empty())
                read_all(captures, nullptr);
            return;
        }
        --m_nested;
        switch (kind) {
        case CodeKind::Method: read_all(captures, &m_members.back().receiver); break;
        case CodeKind::FieldDefault: read_all(captures, &m_members.back().initial); break;
        case CodeKind::MemberClass:
        case CodeKind::MemberTrait: m_members.pop_back(); break;
        // What a lambda or function expression reads from outside the
        // code is among the reads of the code around it.
        default: break;
        }
    }

private:
    bool walks(CodeKind kind, const void* node) {
        switch (kind) {
        // Declared inside the code: their bodies are not walked.
        case CodeKind::FunctionDeclaration:
        case CodeKind::ClassDeclaration:
        case CodeKind::TraitDeclaration: return false;
        case CodeKind::FunctionExpression:
        case CodeKind::Lambda:
        case CodeKind::Method: return true;
        // A trait's parts are its methods.
        case CodeKind::FieldDefault: return !m_members.back().is_trait;
        case CodeKind::MemberClass: {
            if (m_members.back().is_trait)
                return false;
            auto* declaration = static_cast<const ClassDeclaration*>(node);
            m_members.push_back(class_scope(declaration, {}));
            heritage(declaration);
            return true;
        }
        case CodeKind::MemberTrait:
            if (m_members.back().is_trait)
                return false;
            m_members.push_back(member_scope(
                true, trait_initial_bindings(static_cast<const TraitDeclaration*>(node))));
            return true;
        }
        return false;
    }

    void read_all(std::span<const passes::Capture> captures, const NameSet* bound) {
        for (const passes::Capture& capture : captures)
            if (!bound || !bound->contains(capture.name))
                read(capture.name, capture.only_by_sibling_defaults);
    }

    void read(Symbol name, bool by_sibling_default) {
        bool first = m_free.all.insert(name).second;
        if (!by_sibling_default)
            m_free.only_by_sibling_defaults.erase(name);
        else if (first)
            m_free.only_by_sibling_defaults.insert(name);
    }

    FreeNames m_free;
    std::optional<TevoCoreError> m_refusal;
    // The class or trait whose parts the walk is in, innermost last.
    std::vector<MemberScope> m_members;
    // How many pieces of code inside the resolved one the walk is in.
    uint32_t m_nested = 0;
};

// A body that is not there yet, or is another function's: only the
// parameter defaults are the function's own.
const BlockStatement kNoBody;

void find_function_free_names(const FunctionValue& function, FreeNameFinder& finder) {
    const FunctionBody& body = *function.body;
    switch (body.kind) {
    case FunctionBody::Kind::Block:
        passes::resolve_function(function.params, body.block, finder);
        return;
    case FunctionBody::Kind::Expression:
        passes::resolve_function(function.params, body.expression, finder);
        return;
    case FunctionBody::Kind::Predeclared:
    case FunctionBody::Kind::Forwarded:
        passes::resolve_function(function.params, &kNoBody, finder);
        if (body.kind == FunctionBody::Kind::Forwarded)
            find_function_free_names(*body.forwarded, finder);
        return;
    }
}

} // namespace

NameSet function_initial_bindings(const FunctionValue& function) {
    NameSet scope;
    scope.insert(names().argc);
    for (const Parameter& param : function.params)
        scope.insert(param.name);
    return scope;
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

Result<FreeNames> function_free_names(const FunctionValue& function) {
    FreeNameFinder finder(std::nullopt);
    find_function_free_names(function, finder);
    return std::move(finder).result();
}

Result<FreeNames> class_free_names(const ClassDeclaration* declaration,
                                   const NameSet& inherited_fields) {
    FreeNameFinder finder(class_scope(declaration, inherited_fields));
    finder.heritage(declaration);
    passes::resolve_class(declaration, finder);
    return std::move(finder).result();
}

Result<FreeNames> trait_free_names(const TraitDeclaration* declaration) {
    FreeNameFinder finder(member_scope(true, trait_initial_bindings(declaration)));
    passes::resolve_trait(declaration, finder);
    return std::move(finder).result();
}

} // namespace tevo::stdlib::marshal
