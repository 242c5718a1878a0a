#include "runtime/stdlib/marshal/free_names.h"

#include "common/names.h"
#include "runtime/stdlib/sdk/code_runtime.h"
#include "runtime/value/function.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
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
// A class whose base is not among the code's own declarations inherits
// fields no tree shows (`open_receiver`): what its methods read may be one.
struct MemberScope {
    bool is_trait;
    NameSet initial;
    NameSet receiver;
    bool open_receiver;
};

MemberScope member_scope(bool is_trait, NameSet initial) {
    MemberScope scope{is_trait, std::move(initial), {}, false};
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
    FreeNameFinder() = default;
    explicit FreeNameFinder(MemberScope root) { m_members.push_back(std::move(root)); }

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

    // The code's own statements; those of the functions, classes and
    // traits it declares may be anything.
    void statement(const Stmt& statement) override {
        if (m_refusal || m_declared > 0)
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

    void scope_opened(passes::ScopeKind, const void*, const passes::ScopeNames& names) override {
        m_open.push_back(&names);
    }
    void scope_closed() override { m_open.pop_back(); }

    bool enter_code(CodeKind kind, const void* node) override {
        bool walked = walks(kind, node);
        if (walked)
            m_entered_at.push_back(m_open.size());
        return walked;
    }

    // Methods, field defaults and the functions, classes and traits the
    // code declares tell their captures for themselves alone; the rest
    // count for the code around them.
    void code_left(CodeKind kind, const void*, std::span<const passes::Capture> captures) override {
        if (m_entered_at.empty()) { // the code resolved itself
            if (m_members.empty())
                read_outer(captures, std::nullopt, {}, 0);
            return;
        }
        size_t around = m_entered_at.back();
        m_entered_at.pop_back();
        switch (kind) {
        // A method's reads pass the receiver first.
        case CodeKind::Method:
            if (!m_members.back().open_receiver)
                read_outer(captures, 0, m_members.back().receiver, around);
            break;
        case CodeKind::FieldDefault:
            read_outer(captures, std::nullopt, m_members.back().initial, around);
            break;
        case CodeKind::ClassDeclaration:
        case CodeKind::TraitDeclaration: m_members.pop_back(); [[fallthrough]];
        case CodeKind::FunctionDeclaration:
            read_outer(captures, std::nullopt, {}, around);
            --m_declared;
            break;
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
        // Declared inside the code: what their bodies read from outside
        // it is the code's too.
        case CodeKind::FunctionDeclaration: ++m_declared; return true;
        case CodeKind::ClassDeclaration:
            ++m_declared;
            declared_class(static_cast<const ClassDeclaration*>(node));
            return true;
        case CodeKind::TraitDeclaration:
            ++m_declared;
            m_members.push_back(member_scope(
                true, trait_initial_bindings(static_cast<const TraitDeclaration*>(node))));
            return true;
        case CodeKind::FunctionExpression:
        case CodeKind::Lambda:
        case CodeKind::Method: return true;
        // A trait's parts are its methods.
        case CodeKind::FieldDefault: return !m_members.back().is_trait;
        case CodeKind::MemberClass: {
            if (m_members.back().is_trait)
                return false;
            auto* declaration = static_cast<const ClassDeclaration*>(node);
            // The resolver reads a declared class's heritage where it
            // stands; a member class's, the member scope it is in.
            if (m_declared > 0)
                declared_class(declaration);
            else {
                m_members.push_back(class_scope(declaration, {}));
                heritage(declaration);
            }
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

    // A class the code declares: its receiver holds its base's fields when
    // the code declares the base too.
    void declared_class(const ClassDeclaration* declaration) {
        auto base = m_declared_receivers.find(declaration->base);
        bool known_base = !declaration->base || base != m_declared_receivers.end();
        m_members.push_back(
            class_scope(declaration, known_base && declaration->base ? base->second : NameSet{}));
        m_members.back().open_receiver = !known_base;
        m_declared_receivers[declaration->name] = m_members.back().receiver;
    }

    // What one piece of code reads from outside the resolved one: the names
    // no scope has bound where it is made (or only its own scope, at
    // `own_scope_hops`), that `bound` does not hold and that none of the
    // first `around` open scopes, the code's own scopes around it, binds at
    // any point: code declared there runs once it is called, when they may
    // have bound what they declare after it.
    void read_outer(std::span<const passes::Capture> captures,
                    std::optional<uint32_t> own_scope_hops, const NameSet& bound, size_t around) {
        for (const passes::Capture& capture : captures)
            if ((!capture.hops || capture.hops == own_scope_hops) &&
                !bound.contains(capture.name) &&
                std::none_of(m_open.begin(), m_open.begin() + around,
                             [&](const passes::ScopeNames* scope) {
                                 return scope->slot_of(capture.name).has_value();
                             }))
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
    // The scopes open, outermost first; for each piece of code inside the
    // resolved one the walk is in, how many were open as it was entered.
    std::vector<const passes::ScopeNames*> m_open;
    std::vector<size_t> m_entered_at;
    // How many of those pieces of code are functions, classes or traits
    // the code declares.
    uint32_t m_declared = 0;
    // The receiver's names of each class the code declares, by name, for
    // a class declared after it that names it as its base.
    absl::flat_hash_map<Symbol, NameSet> m_declared_receivers;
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
    FreeNameFinder finder;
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
