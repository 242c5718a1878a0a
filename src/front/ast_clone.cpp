/*
 * Deep-copies syntax trees into an arena by mutual recursion. `expr` and `stmt` dispatch on the
 * concrete node type, `owned` makes a member-wise copy and picks the matching `own` overload, and
 * `Children` then feeds the child slots back into `expr` or `stmt`. The order matters: slots that
 * lie in lists must already be in copied storage when the walk rewrites them, or the original tree
 * would be changed. The `clone` functions each build a short-lived Cloner, whose one piece of
 * state is the arena.
 */
#include "front/ast_clone.h"

#include "front/ast_walk.h"

namespace tevo::ast {

namespace {

// A copy is made in two steps: each node is copied with what it holds of
// its own (its lists, records and texts), then every child slot of the
// copy, as the walk hands them out, is rewritten with a copy of the child.
class Cloner {
public:
    explicit Cloner(Arena& arena) : m_arena(arena) {}

    Expr* expr(const Expr* node);
    Stmt* stmt(const Stmt* node);

private:
    // Rewrites each child slot of a copy with a copy of the child.
    struct Children {
        Cloner& cloner;

        // Taken for plain Expr* slots, as a non-template wins over a template on an equal match.
        // Other single slots, such as BlockStatement*, go to the template below and are cloned as
        // statements.
        void operator()(Expr*& slot) { slot = cloner.expr(slot); }
        template <typename T>
        void operator()(T*& slot) {
            // The downcast holds because the copy has the same concrete type as the node that was
            // in the slot.
            slot = static_cast<T*>(cloner.stmt(slot));
        }
        // The List comes by value but refers to shared elements, so the assignments reach the
        // copied node's parameters. This needs the parameter list to have been copied beforehand;
        // a parameter without a default stays null.
        void operator()(List<Parameter> params) {
            for (Parameter& param : params) {
                if (param.default_value)
                    param.default_value = cloner.expr(param.default_value);
            }
        }
    };

    template <typename T>
    T* owned(const T* node) {
        static_assert(std::is_trivially_copyable_v<T>);
        T* copy = m_arena.make<T>(*node);
        // The overload is picked by the static type T. A node type without an overload lands on
        // the empty Expr* or Stmt* one, so a new type that holds a list or text needs its own, or
        // its copy would share that storage.
        own(copy);
        return copy;
    }

    // Unlike `owned`, this does not call `own`, so the caller must copy any list inside the
    // record, as `members` does for `accessors` and `params`.
    template <typename T>
    T* record(const T* node) {
        static_assert(std::is_trivially_copyable_v<T>);
        return m_arena.make<T>(*node);
    }

    std::string_view text(std::string_view value) { return m_arena.copy(value); }

    template <typename T>
    List<T> list(List<T> items) {
        return m_arena.copy(std::span<const T>(items));
    }

    // `own_item` gets the elements of the new list, so what it replaces there leaves the original
    // items untouched.
    template <typename T, typename F>
    List<T> list(List<T> items, F&& own_item) {
        List<T> out = list(items);
        for (T& item : out)
            own_item(item);
        return out;
    }

    // Only the text is handled here: `name` is an interned symbol, and `expression` is a child
    // left to the walk.
    void key(DictKey& key) { key.value = text(key.value); }

    List<CallArgument> arguments(List<CallArgument> items) {
        return list(items, [&](CallArgument& argument) { key(argument.name); });
    }
    List<TemplatePart> parts(List<TemplatePart> items) {
        return list(items, [&](TemplatePart& part) { part.value = text(part.value); });
    }
    List<CatchClause> handlers(List<CatchClause> items) {
        return list(items, [&](CatchClause& clause) {
            if (clause.binding)
                clause.binding = record(clause.binding);
        });
    }
    List<ClassMember> members(List<ClassMember> items) {
        return list(items, [&](ClassMember& member) {
            switch (member.kind) {
            case ClassMember::Kind::Field:
                // `member.field` must point at the new record before its list is replaced; in the
                // other order the new list would be written into the original field.
                member.field = record(member.field);
                member.field->accessors = list(member.field->accessors);
                break;
            case ClassMember::Kind::Method:
                member.method = record(member.method);
                member.method->params = list(member.method->params);
                break;
            // A nested class or trait is a child slot of its own.
            case ClassMember::Kind::Class:
            case ClassMember::Kind::Trait: break;
            }
        });
    }

    // What each kind holds of its own; names, Booleans, null and the
    // operators hold nothing but their children and interned symbols.
    void own(Expr*) {}
    void own(NumberLiteral* node) { node->value = text(node->value); }
    void own(StringLiteral* node) { node->value = text(node->value); }
    void own(BinaryStringLiteral* node) { node->bytes = text(node->bytes); }
    void own(RegexLiteral* node) {
        node->pattern = text(node->pattern);
        node->parts = parts(node->parts);
        // An unset key stays unset instead of turning into an empty text.
        if (node->cache_key)
            node->cache_key = text(*node->cache_key);
    }
    template <ExprKind K>
    void own(ElementsLiteral<K>* node) {
        node->elements = list(node->elements);
    }
    template <ExprKind K>
    void own(EntriesLiteral<K>* node) {
        node->entries = list(node->entries, [&](DictEntry& entry) { key(entry.key); });
    }
    void own(TemplateLiteral* node) { node->parts = parts(node->parts); }
    void own(Unary* node) { node->traits = list(node->traits); }
    void own(Call* node) { node->arguments = arguments(node->arguments); }
    void own(DynamicMemberCall* node) { node->arguments = arguments(node->arguments); }
    void own(DictAccess* node) { key(node->key); }
    void own(Lambda* node) { node->params = list(node->params); }
    void own(FunctionExpression* node) { node->params = list(node->params); }
    void own(TryExpression* node) { node->handlers = handlers(node->handlers); }
    void own(SuperCall* node) { node->arguments = arguments(node->arguments); }

    void own(Stmt*) {}
    void own(BlockStatement* node) { node->statements = list(node->statements); }
    void own(VariableUnpackDeclaration* node) {
        node->pattern.entries =
            list(node->pattern.entries, [&](DeclarationBindingEntry& entry) { key(entry.key); });
    }
    void own(FunctionDeclaration* node) { node->params = list(node->params); }
    void own(ClassDeclaration* node) {
        node->traits = list(node->traits);
        node->body = members(node->body);
    }
    void own(TraitDeclaration* node) { node->body = members(node->body); }
    void own(ImportDeclaration* node) {
        node->specifiers = list(node->specifiers);
        if (node->condition)
            node->condition = record(node->condition);
    }
    void own(SwitchStatement* node) {
        // The outer list is copied first, so these assignments change the new cases and each case
        // gets four lists of its own.
        node->cases = list(node->cases, [&](SwitchCase& switch_case) {
            switch_case.values = list(switch_case.values);
            switch_case.operators = list(switch_case.operators);
            switch_case.comparisons = list(switch_case.comparisons);
            switch_case.consequent = list(switch_case.consequent);
        });
        if (node->default_body)
            node->default_body = list(*node->default_body);
        if (node->index)
            node->index =
                list(*node->index, [&](SwitchIndexEntry& entry) { entry.key = text(entry.key); });
    }
    void own(TryStatement* node) { node->handlers = handlers(node->handlers); }
    void own(KeywordStatement* node) { node->arguments = list(node->arguments); }

    Arena& m_arena;
};

// Defined once the class is complete: a generic lambda naming a member
// template declared further down is otherwise left uninstantiated by some
// compilers.
Expr* Cloner::expr(const Expr* node) {
    // The return type is spelled out so that each instantiation of the lambda yields Expr*,
    // whatever concrete type `owned` returns.
    Expr* copy = visit(node, [&](const auto* typed) -> Expr* { return owned(typed); });
    for_each_child_slot(copy, Children{*this});
    return copy;
}

Stmt* Cloner::stmt(const Stmt* node) {
    Stmt* copy = visit(node, [&](const auto* typed) -> Stmt* { return owned(typed); });
    for_each_child_slot(copy, Children{*this});
    return copy;
}

} // namespace

Expr* clone(Arena& arena, const Expr* node) {
    return Cloner(arena).expr(node);
}
Stmt* clone(Arena& arena, const Stmt* node) {
    return Cloner(arena).stmt(node);
}
BlockStatement* clone(Arena& arena, const BlockStatement* node) {
    // This overload alone maps null to null; the two above pass the node on without a test.
    return node ? static_cast<BlockStatement*>(Cloner(arena).stmt(node)) : nullptr;
}

} // namespace tevo::ast
