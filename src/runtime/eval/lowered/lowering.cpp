// Lowering a function body, and the refusals that keep a body with the tree
// walker. A body is lowered when every name it binds has one place that is
// known ahead, the slot the name resolver (passes/scope_resolver.h) gives
// it: the call scope binds the parameters, `__argc__` and the lets of the
// body's own statement list in that order, and each block with a scope of
// its own (a do block's among them, and each iteration of a for loop,
// after its loop variable) binds the lets of its own list in order. So
// lets may stand only directly in such lists, each name once per list, and
// a name read where a let of it is still to come is the tree walker's (it
// finds an outer binding there).
// Any other expression, and the output and throw statements, are handed
// to the tree walker in the same scope, unless something in them can bind
// a name in that scope (an expression-level let, a do block holding a
// return or a loop control, a try or spawn block, an await block of more
// than one expression); so are switch and try statements that bind nothing
// there; other statements that bind names (declarations, unpacking,
// imports other than of listed names) are refused for now. An async
// function's body is lowered as the body its task runs. A method's body is
// lowered like any: its call scope's parent is the method scope, which
// binds the receiver's fields when they are first looked up.

#include "common/names.h"
#include "front/ast_walk.h"
#include "front/final_expression.h"
#include "front/operator_facts.h"
#include "passes/scope_annotations.h"
#include "passes/scope_resolver.h"
#include "runtime/eval/argument_binding.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/eval/collection_literals.h"
#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/logical_order.h"
#include "runtime/eval/lowered/lowering_report.h"
#include "runtime/eval/lowered/main_program.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/method_call.h"
#include "runtime/value/function.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace tevo::lowered {

using namespace ast;

namespace {

// What the name resolver finds in the code being lowered: where each
// identifier resolves, and the names of each scope a lowered node can open
// (the call, a block, a loop's iteration). Nested code is lowered on its
// own; of a closure (a lambda or function expression) it finds what it
// reads from the scopes open where it is made, and so does it of a Ref
// (`\x`), which reads its expression's names there later. Those names are
// the captured names of those scopes, and a scope where a closure or Ref
// is made, or any scope around it, holds closures.
class ResolvedNames : public passes::ScopeListener {
public:
    // `references`: the identifiers under a `\` of the code.
    explicit ResolvedNames(absl::flat_hash_set<const ast::Identifier*> references = {})
        : m_references(std::move(references)) {}

    void identifier(ast::Identifier& identifier, std::optional<passes::Resolution> where) override {
        if (m_in_closure == 0 && where)
            m_identifiers.emplace(&identifier, *where);
        if (m_references.contains(&identifier))
            captured_here({&identifier.name, 1});
    }
    void scope_opened(passes::ScopeKind kind, const void* node,
                      const passes::ScopeNames& names) override {
        m_open.push_back(node);
        if (m_in_closure == 0 &&
            (kind == passes::ScopeKind::Call || kind == passes::ScopeKind::Block ||
             kind == passes::ScopeKind::Iteration))
            m_scopes.emplace(node, Scope{names, {}, false});
    }
    void scope_closed() override { m_open.pop_back(); }
    bool enter_code(passes::CodeKind kind, const void*) override {
        if (kind != passes::CodeKind::Lambda && kind != passes::CodeKind::FunctionExpression)
            return false;
        ++m_in_closure;
        return true;
    }
    void code_left(passes::CodeKind kind, const void*,
                   std::span<const passes::Capture> captures) override {
        if (kind != passes::CodeKind::Lambda && kind != passes::CodeKind::FunctionExpression)
            return;
        --m_in_closure;
        std::vector<Symbol> names;
        names.reserve(captures.size());
        for (const passes::Capture& capture : captures)
            names.push_back(capture.name);
        captured_here(names);
    }

    std::optional<passes::Resolution> where(const ast::Identifier* identifier) const {
        auto found = m_identifiers.find(identifier);
        return found == m_identifiers.end() ? std::nullopt : std::optional(found->second);
    }
    // The names of the scope `node` opens; none for one the resolver did
    // not open.
    const passes::ScopeNames& scope(const void* node) const {
        static const passes::ScopeNames kNone;
        auto found = m_scopes.find(node);
        return found == m_scopes.end() ? kNone : found->second.names;
    }
    // Whether a closure or Ref may be made in the scope `node` opens, or
    // in a scope inside it.
    bool holds_closures(const void* node) const {
        auto found = m_scopes.find(node);
        return found != m_scopes.end() && found->second.holds_closures;
    }
    // Whether a closure or Ref made there reads the scope's name.
    bool captured(const void* node, Symbol name) const {
        auto found = m_scopes.find(node);
        return found != m_scopes.end() && found->second.captured.contains(name);
    }

private:
    struct Scope {
        passes::ScopeNames names;
        absl::flat_hash_set<Symbol> captured;
        bool holds_closures;
    };

    // What a closure or Ref made where the walk is reads: each name in
    // every open scope that may bind it (one that binds it later among
    // them: the closure then finds it there).
    void captured_here(std::span<const Symbol> names) {
        for (const void* node : m_open) {
            auto found = m_scopes.find(node);
            if (found == m_scopes.end())
                continue;
            Scope& scope = found->second;
            scope.holds_closures = true;
            for (Symbol name : names)
                if (scope.names.slot_of(name))
                    scope.captured.insert(name);
        }
    }

    absl::flat_hash_set<const ast::Identifier*> m_references;
    absl::flat_hash_map<const ast::Identifier*, passes::Resolution> m_identifiers;
    absl::flat_hash_map<const void*, Scope> m_scopes;
    std::vector<const void*> m_open;
    int m_in_closure = 0;
};

// The identifiers under a `\` in `node`, for ResolvedNames.
template <typename Node>
void collect_references(const Node* node, bool under_reference,
                        absl::flat_hash_set<const ast::Identifier*>& out) {
    if constexpr (std::is_same_v<Node, ast::Expr>) {
        if (under_reference && node->kind == ExprKind::Identifier)
            out.insert(as<Identifier>(node));
        if (node->kind == ExprKind::Unary && as<Unary>(node)->op == UnaryOp::Reference)
            under_reference = true;
    }
    for_each_child(node,
                   [&](const auto* child) { collect_references(child, under_reference, out); });
}

// One scope a lowered node opens: the names it binds, in slot order, and
// whether each bound so far is mutable. In a slot frame its names take the
// slots from `base` on.
struct StaticScope {
    const passes::ScopeNames* names;
    std::vector<bool> is_mutable;
    uint32_t base = 0;
    // Where closures made in it find their names (ScopeShape).
    bool with_cells = false;
    std::vector<uint32_t> cell_at;
};

// The scope `node` opens, its captured names placed in its cells.
StaticScope static_scope(const ResolvedNames& resolved, const void* node) {
    StaticScope scope;
    scope.names = &resolved.scope(node);
    scope.with_cells = resolved.holds_closures(node);
    if (!scope.with_cells)
        return scope;
    uint32_t cells = 0;
    for (Symbol name : scope.names->names)
        scope.cell_at.push_back(resolved.captured(node, name) ? cells++ : ScopeShape::kInSlot);
    return scope;
}

bool binds_nothing_in_scope(const ast::Expr* node);

// Whether no child of `node` can bind a name in the scope `node` is
// evaluated in: statements below an expression (blocks of do, try and the
// like) are taken as binding.
template <typename Node>
bool children_bind_nothing(const Node* node) {
    bool nothing = true;
    for_each_child(node, [&](const auto* child) {
        if constexpr (std::is_same_v<decltype(child), const ast::Expr*>)
            nothing = nothing && binds_nothing_in_scope(child);
        else
            nothing = false;
    });
    return nothing;
}

// Whether the tree walker, evaluating `node` in a scope, can bind no name
// in that scope. Function bodies inside run in scopes of their own and are
// not looked into.
bool binds_nothing_in_scope(const ast::Expr* node) {
    switch (node->kind) {
    case ExprKind::AwaitExpression: {
        // `await { value }`, the common form: one expression that binds
        // nothing, in a block that would bind in the scope around it.
        const ast::BlockStatement* body = ast::as<ast::AwaitExpression>(node)->body;
        if (body->statements.size() != 1 ||
            body->statements[0]->kind != StmtKind::ExpressionStatement)
            return false;
        return binds_nothing_in_scope(
            ast::as<ast::ExpressionStatement>(body->statements[0])->expression);
    }
    case ExprKind::LetExpression:
    case ExprKind::DoExpression:
    case ExprKind::TryExpression:
    case ExprKind::SpawnExpression: return false;
    case ExprKind::Lambda:
    case ExprKind::FunctionExpression: return true;
    default: return children_bind_nothing(node);
    }
}

// Whether `node` holds a return or a loop control statement outside the
// closures in it.
template <typename Node>
bool holds_jump(const Node* node) {
    if constexpr (std::is_same_v<Node, ast::Stmt>) {
        if (node->kind == StmtKind::ReturnStatement || node->kind == StmtKind::LoopControlStatement)
            return true;
    } else if constexpr (std::is_same_v<Node, ast::Expr>) {
        if (node->kind == ExprKind::Lambda || node->kind == ExprKind::FunctionExpression)
            return false;
    }
    bool found = false;
    for_each_child(node, [&](const auto* child) { found = found || holds_jump(child); });
    return found;
}

class Lowering {
    struct LoopPasses {
        bool asks_for_scopes = false;
        bool has_inner_loop = false;
    };

public:
    Lowering(EvalRuntime& runtime, LoweredBody& body, const ResolvedNames& resolved,
             bool of_method = false)
        : m_runtime(runtime), m_body(body), m_resolved(resolved), m_of_method(of_method) {}

    // Parameters bind in order, then `__argc__`; a name given twice would
    // be bound once.
    bool open_call_scope(const List<Parameter>& params, const void* body) {
        for (auto param = params.begin(); param != params.end(); ++param) {
            if (param->name == names().argc ||
                std::any_of(params.begin(), param, [&](const Parameter& earlier) {
                    return earlier.name == param->name;
                })) {
                refused("a parameter named twice or named __argc__");
                return false;
            }
        }
        m_scopes.push_back(static_scope(m_resolved, body));
        m_scopes.back().is_mutable.assign(params.size() + 1, false);
        return true;
    }

    // The call scope once the body is lowered, and what its slot frame
    // would need: how many slots, and how many scopes open at once.
    ScopeShape call_scope() const { return shape_of(m_scopes.front()); }
    uint32_t slot_count() const {
        return std::max(nested_slot_count(),
                        static_cast<uint32_t>(m_scopes.front().names->names.size()));
    }
    // The slots the nested scopes need (all of a top-level statement's).
    uint32_t nested_slot_count() const { return m_slot_count; }
    size_t depth() const { return m_depth; }
    // Whether a loop runs in the slot frame's slots: only then is it worth
    // giving them back the scopes something made.
    bool loop_in_slots() const { return m_loop_in_slots; }

    const Expr* expression(const ast::Expr* source) {
        switch (source->kind) {
        case ExprKind::Identifier: return identifier(as<Identifier>(source));
        case ExprKind::NumberLiteral: {
            auto* literal = as<NumberLiteral>(source);
            if (!literal->converts)
                return tree_walked(source);
            Expr& node = make(Op::Number, source);
            node.number = literal->number;
            return &node;
        }
        case ExprKind::StringLiteral: return &make(Op::String, source);
        case ExprKind::BinaryStringLiteral: return &make(Op::BinaryString, source);
        case ExprKind::BooleanLiteral: return &make(Op::Boolean, source);
        case ExprKind::NullLiteral: return &make(Op::Null, source);
        case ExprKind::Binary: return binary(as<Binary>(source));
        case ExprKind::ArrayLiteral:
            return with_elements(source, as<ArrayLiteral>(source)->elements);
        case ExprKind::BagLiteral: return with_elements(source, as<BagLiteral>(source)->elements);
        case ExprKind::SetLiteral: return with_elements(source, as<SetLiteral>(source)->elements);
        case ExprKind::DictLiteral: return with_entries(source, as<DictLiteral>(source)->entries);
        case ExprKind::TemplateLiteral:
            return with_parts(Op::TemplateLiteral, source, as<TemplateLiteral>(source)->parts);
        case ExprKind::RegexLiteral:
            return with_parts(Op::RegexLiteral, source, as<RegexLiteral>(source)->parts);
        case ExprKind::PairListLiteral:
            return with_entries(source, as<PairListLiteral>(source)->entries);
        case ExprKind::Unary: return unary(as<Unary>(source));
        case ExprKind::Ternary: {
            auto* ternary = as<Ternary>(source);
            return with_operands(Op::Ternary, source, ternary->test, ternary->consequent,
                                 ternary->alternate);
        }
        case ExprKind::Index: {
            auto* index = as<Index>(source);
            Expr* node = with_operands(Op::Index, source, index->object, index->index);
            // An element of an Array a local or a name around the body
            // holds, read where it is held.
            if (node && (node->first->op == Op::Local || node->first->op == Op::FreeName ||
                         node->first->number_at == Expr::NumberAt::Element))
                node->number_at = Expr::NumberAt::Element;
            return with_readers(node);
        }
        case ExprKind::Assignment: return assignment(as<Assignment>(source));
        case ExprKind::Call: return call(as<Call>(source));
        case ExprKind::Slice: {
            auto* slice = as<Slice>(source);
            return with_operands(Op::Slice, source, slice->object, slice->start, slice->end);
        }
        case ExprKind::DefinedOr: {
            auto* defined_or = as<DefinedOr>(source);
            return with_operands(Op::DefinedOr, source, defined_or->left, defined_or->right);
        }
        case ExprKind::DictAccess: {
            auto* access = as<DictAccess>(source);
            bool written = access->key.kind != DictKey::Kind::Expression;
            Expr* node = with_operands(Op::DictAccess, source, access->object,
                                       written ? nullptr : access->key.expression);
            if (node && written)
                node->written_keys.push_back(m_runtime.written_dict_key(access->key));
            return node;
        }
        case ExprKind::PostfixUpdate: {
            auto* update = as<PostfixUpdate>(source);
            return step(source, update->argument, update->is_increment ? 1 : -1, true);
        }
        case ExprKind::Lambda:
        case ExprKind::FunctionExpression: return &make(Op::Closure, source);
        case ExprKind::DoExpression: return do_block(as<DoExpression>(source));
        case ExprKind::AwaitExpression: return await_call(as<AwaitExpression>(source));
        case ExprKind::MemberAccess: {
            Expr* node = with_operands(Op::Member, source, as<MemberAccess>(source)->object);
            if (node)
                node->name = as<MemberAccess>(source)->member;
            return node;
        }
        default: return tree_walked(source);
        }
    }

    // A list that binds, by its lets and imports, each name at most once,
    // and none its scope has bound before the list.
    bool list(List<ast::Stmt*> sources, StatementList& out, bool binds) {
        if (binds) {
            const StaticScope& here = m_scopes.back();
            std::vector<uint32_t> bound_slots;
            bool each_once = true;
            for (const ast::Stmt* source : sources) {
                if (!is<VariableDeclaration>(source) && !is<ImportDeclaration>(source))
                    continue;
                for_each_declared_name(source, [&](Symbol name) {
                    std::optional<uint32_t> slot = here.names->slot_of(name);
                    if (!slot || *slot < here.is_mutable.size() ||
                        std::find(bound_slots.begin(), bound_slots.end(), *slot) !=
                            bound_slots.end())
                        each_once = false;
                    else
                        bound_slots.push_back(*slot);
                });
            }
            if (!each_once) {
                refused("a name bound twice in one scope");
                return false;
            }
        }
        for (const ast::Stmt* source : sources) {
            const Stmt* lowered =
                !binds                            ? statement(source)
                : is<VariableDeclaration>(source) ? declaration(as<VariableDeclaration>(source))
                : is<ImportDeclaration>(source)   ? import(as<ImportDeclaration>(source))
                                                  : statement(source);
            if (!lowered)
                return false;
            out.statements.push_back(lowered);
        }
        return true;
    }

    // A statement of the main program: no scope of it is open yet, so every
    // name of the global scope is a free name.
    const Stmt* top_level_statement(const ast::Stmt* source) { return statement(source); }

private:
    Expr& make(Op op, const ast::Expr* source) {
        Expr& node = m_body.expressions.emplace_back();
        node.set_op(op);
        node.source = source;
        return node;
    }

    Stmt& make(StmtOp op, const ast::Stmt* source) {
        Stmt& node = m_body.statements.emplace_back();
        node.set_op(op);
        node.source = source;
        return node;
    }

    Expr* with_operands(Op op, const ast::Expr* source, const ast::Expr* first,
                        const ast::Expr* second = nullptr, const ast::Expr* third = nullptr) {
        const Expr* a = expression(first);
        const Expr* b = second ? expression(second) : nullptr;
        const Expr* c = third ? expression(third) : nullptr;
        if (!a || (second && !b) || (third && !c))
            return nullptr;
        Expr& node = make(op, source);
        node.first = a;
        node.second = b;
        node.third = c;
        return &node;
    }

    const Expr* tree_walked(const ast::Expr* source) {
        if (!binds_nothing_in_scope(source))
            return refused(report_of(source, "that binds a name in its scope"));
        asks_for_scopes();
        walked(source);
        return &make(Op::TreeWalked, source);
    }

    // A node that makes a slot frame's scopes: a loop that runs one on
    // every pass, with no loop inside to make up for it, runs in scopes.
    void asks_for_scopes() {
        if (!m_loops.empty())
            m_loops.back().asks_for_scopes = true;
    }
    void open_loop() {
        if (!m_loops.empty())
            m_loops.back().has_inner_loop = true;
        m_loops.emplace_back();
    }
    bool close_loop() {
        LoopPasses passes = m_loops.back();
        m_loops.pop_back();
        bool in_scopes = passes.asks_for_scopes && !passes.has_inner_loop;
        m_loop_in_slots = m_loop_in_slots || !in_scopes;
        return in_scopes;
    }

    // A local name reads from its place, any other name by the tree
    // walker's own lookup, and so does a name whose let in a scope around
    // it is still to come (an outer binding answers until then).
    const Expr* identifier(const Identifier* source) {
        if (source->name == names().system)
            return tree_walked(source);
        std::optional<passes::Resolution> where = m_resolved.where(source);
        if (where && where->hops < m_scopes.size()) {
            if (where->bound_hops != where->hops || !where->slot)
                return tree_walked(source);
            const StaticScope& scope = m_scopes[m_scopes.size() - 1 - where->hops];
            uint32_t cell = scope.with_cells ? scope.cell_at[*where->slot] : ScopeShape::kInSlot;
            Expr& node = make(cell == ScopeShape::kInSlot ? Op::Local : Op::Cell, source);
            node.name = source->name;
            node.hops = where->hops;
            node.index = *where->slot;
            // A captured name's slot is its place among its scope's cells.
            node.slot = cell == ScopeShape::kInSlot ? scope.base + node.index : cell;
            return &node;
        }
        // In a method's body every other name is one the method scope may
        // bind: it stands right outside the scopes open here.
        Expr& node = make(m_of_method ? Op::MethodScopeName : Op::FreeName, source);
        node.name = source->name;
        if (m_of_method)
            node.hops = static_cast<uint32_t>(m_scopes.size());
        return &node;
    }

    const Expr* binary(const Binary* source) {
        switch (facts(source->op).kernel) {
        case OperatorKernel::Arithmetic:
        case OperatorKernel::NumericOrder: {
            Expr* node = with_operands(facts(source->op).kernel == OperatorKernel::Arithmetic
                                           ? Op::Arithmetic
                                           : Op::NumericOrder,
                                       source, source->left, source->right);
            if (node)
                node->binary_op = source->op;
            return with_readers(node);
        }
        case OperatorKernel::StrictEquality:
        case OperatorKernel::NumericEquality:
            return with_readers(with_operands(Op::Equality, source, source->left, source->right));
        case OperatorKernel::TextOrder:
            return with_operands(Op::TextOrder, source, source->left, source->right);
        case OperatorKernel::Concat:
            return with_operands(Op::Concat, source, source->left, source->right);
        case OperatorKernel::Bitwise: return with_operator(Op::Bitwise, source);
        case OperatorKernel::Shift: return with_operator(Op::Shift, source);
        case OperatorKernel::ThreeWay: return with_operator(Op::ThreeWay, source);
        case OperatorKernel::Divisibility: return with_operator(Op::Divisibility, source);
        default:
            if (source->op == BinaryOp::Range)
                return with_operator(Op::Range, source);
            if (runtime::is_logical_word(source->op))
                return with_operator(Op::Logical, source);
            return tree_walked(source);
        }
    }

    // A collection literal with one node per element, in order.
    const Expr* with_elements(const ast::Expr* source, List<ast::Expr*> elements) {
        std::vector<const Expr*> lowered;
        lowered.reserve(elements.size());
        for (const ast::Expr* element : elements) {
            const Expr* value = expression(element);
            if (!value)
                return nullptr;
            lowered.push_back(value);
        }
        Expr& node =
            make(plain_array_literal(source) ? Op::ArrayLiteral : Op::CollectionLiteral, source);
        node.arguments = std::move(lowered);
        return &node;
    }

    // An Array literal whose elements are values, none a range to splice
    // in (its capacity hint is then its length): built in one pass.
    static bool plain_array_literal(const ast::Expr* source) {
        if (source->kind != ExprKind::ArrayLiteral)
            return false;
        for (const ast::Expr* element : as<ArrayLiteral>(source)->elements)
            if (runtime::is_range_element(element))
                return false;
        return true;
    }

    // A Dict or PairList literal with, per entry, the node of its key (null
    // for a written one) and that of its value.
    const Expr* with_entries(const ast::Expr* source, List<DictEntry> entries) {
        std::vector<const Expr*> lowered;
        lowered.reserve(2 * entries.size());
        std::vector<KeyText> written_keys;
        written_keys.reserve(entries.size());
        for (const DictEntry& entry : entries) {
            const Expr* key = nullptr;
            if (entry.key.kind == DictKey::Kind::Expression &&
                !(key = expression(entry.key.expression)))
                return nullptr;
            const Expr* value = expression(entry.value);
            if (!value)
                return nullptr;
            lowered.push_back(key);
            lowered.push_back(value);
            written_keys.push_back(key ? KeyText() : m_runtime.written_dict_key(entry.key));
        }
        bool record =
            source->kind == ExprKind::DictLiteral && distinct_written(lowered, written_keys);
        Expr& node = make(record ? Op::RecordLiteral : Op::EntriesLiteral, source);
        node.arguments = std::move(lowered);
        node.written_keys = std::move(written_keys);
        return &node;
    }

    // Whether every key is written (no key node) and none twice.
    static bool distinct_written(const std::vector<const Expr*>& lowered,
                                 const std::vector<KeyText>& keys) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (lowered[2 * i])
                return false;
            for (size_t j = 0; j < i; ++j)
                if (keys[j] == keys[i])
                    return false;
        }
        return true;
    }

    // A template with a node per part, null for a text.
    const Expr* with_parts(Op op, const ast::Expr* source, List<TemplatePart> parts) {
        std::vector<const Expr*> lowered;
        lowered.reserve(parts.size());
        for (const TemplatePart& part : parts) {
            const Expr* value = nullptr;
            if (part.kind == TemplatePart::Kind::Expression &&
                !(value = expression(part.expression)))
                return nullptr;
            lowered.push_back(value);
        }
        Expr& node = make(op, source);
        node.arguments = std::move(lowered);
        return &node;
    }

    // A binary node whose operation reads its operator.
    const Expr* with_operator(Op op, const Binary* source) {
        Expr* node = with_operands(op, source, source->left, source->right);
        if (node)
            node->binary_op = source->op;
        return with_readers(node);
    }

    // A node whose operands and operator are known, given its readers.
    static Expr* with_readers(Expr* node) {
        if (node)
            choose_readers(*node);
        return node;
    }

    const Expr* unary(const Unary* source) {
        switch (source->op) {
        case UnaryOp::Negate:
            return with_readers(with_operands(Op::Negate, source, source->argument));
        case UnaryOp::Plus: return with_operands(Op::Plus, source, source->argument);
        case UnaryOp::Not: return with_operands(Op::LogicalNot, source, source->argument);
        case UnaryOp::New: return construction(source);
        case UnaryOp::PreIncrement: return step(source, source->argument, 1, false);
        case UnaryOp::PreDecrement: return step(source, source->argument, -1, false);
        // The forms that take their operand as an expression.
        case UnaryOp::Reference:
        case UnaryOp::Unsupported: return tree_walked(source);
        default: return with_operands(Op::UnaryValue, source, source->argument);
        }
    }

    // `++` and `--` on a local; on anything else they are the tree
    // walker's.
    const Expr* step(const ast::Expr* source, const ast::Expr* target, double by, bool postfix) {
        if (element_target(target)) {
            const Expr* element = expression(target);
            if (!element)
                return nullptr;
            Expr& node = make(Op::StepElement, source);
            node.first = element;
            node.number = by;
            node.postfix = postfix;
            return &node;
        }
        const Expr* local = is<Identifier>(target) ? identifier(as<Identifier>(target)) : nullptr;
        if (!local || (local->op != Op::Local && local->op != Op::Cell))
            return tree_walked(source);
        Expr& node = make(local->op == Op::Local ? Op::StepLocal : Op::StepCell, source);
        node.first = local;
        node.number = by;
        node.postfix = postfix;
        return &node;
    }

    // Assignments to a name (`~=` evaluates its right side its own way, and
    // other targets are the tree walker's).
    const Expr* assignment(const Assignment* source) {
        if (source->op != AssignOp::Replace && element_target(source->left)) {
            std::optional<BinaryOp> arithmetic = runtime::compound_arithmetic(source->op);
            Expr* node = with_operands(arithmetic ? Op::UpdateElementArithmetic
                                       : source->op != AssignOp::Assign ? Op::UpdateElement
                                       : is<Index>(source->left)        ? Op::AssignElement
                                                                        : Op::AssignEntry,
                                       source, source->left, source->right);
            if (!node)
                return nullptr;
            node->binary_op = arithmetic.value_or(BinaryOp::Add);
            if (!source->is_weak_write && entry_at_hand(*node->first))
                node->set_op(store_at_hand(*node, arithmetic.has_value()));
            return node;
        }
        if (!is<Identifier>(source->left) || source->op == AssignOp::Replace)
            return tree_walked(source);
        const Expr* target = identifier(as<Identifier>(source->left));
        const Expr* right = target ? expression(source->right) : nullptr;
        if (!right)
            return nullptr;
        bool on_local = target->op == Op::Local && !source->is_weak_write;
        bool on_cell = target->op == Op::Cell && !source->is_weak_write;
        bool on_free = reads_free_name(*target) && !source->is_weak_write;
        bool on_method_scope = on_free && target->op == Op::MethodScopeName;
        std::optional<BinaryOp> arithmetic = runtime::compound_arithmetic(source->op);
        Op op = Op::Assign;
        if (on_local && source->op == AssignOp::Assign)
            op = Op::AssignLocal;
        else if (on_local && arithmetic)
            op = Op::UpdateLocal;
        else if (on_local && source->op == AssignOp::Concat)
            op = Op::AppendLocal;
        else if (on_cell && source->op == AssignOp::Assign)
            op = Op::AssignCell;
        else if (on_cell && arithmetic)
            op = Op::UpdateCell;
        else if (on_free && source->op == AssignOp::Assign)
            op = on_method_scope ? Op::AssignMethodScopeName : Op::AssignFree;
        else if (on_free && arithmetic)
            op = on_method_scope ? Op::UpdateMethodScopeName : Op::UpdateFree;
        else
            asks_for_scopes();
        Expr& node = make(op, source);
        node.first = target;
        node.name = target->name;
        node.hops = target->hops;
        node.index = target->index;
        node.slot = target->slot;
        node.second = right;
        node.binary_op = arithmetic.value_or(BinaryOp::Add);
        return &node;
    }

    // The operation of a store into such an entry (below): one that changes
    // a number in place where it finds one.
    static Op store_at_hand(const Expr& node, bool arithmetic) {
        if (arithmetic)
            return key_runs_nothing(*node.first) ? Op::UpdateLocalEntry : node.op;
        if (node.op != Op::AssignEntry)
            return node.op;
        if (!got_from_dict(*node.second))
            return Op::AssignLocalEntry;
        // The counting idiom `d{k} := d.get(k, n) + 1` as one node: without
        // it reading a 6 MB file into counted fields (io_line_fields) runs
        // 29 % more instructions.
        return reads_its_own_entry(node) ? Op::AssignEntryFromOwnGet : Op::AssignEntryFromGet;
    }

    // Whether a target is an entry of a Dict a name may hold where it is
    // read running nothing (a local, a captured name, a free name), one a
    // number may be stored into in place.
    static bool entry_at_hand(const Expr& target) {
        return target.op == Op::DictAccess && name_at_hand(*target.first);
    }
    static bool name_at_hand(const Expr& name) {
        return name.op == Op::Local || name.op == Op::Cell || name.op == Op::FreeName;
    }
    // Whether an entry's key may be read running nothing: a written one, a
    // String literal, a local, an element of an Array a local holds.
    static bool key_runs_nothing(const Expr& entry) {
        const Expr* key = entry.second;
        return !key || key->op == Op::String || key->op == Op::Local ||
               key->number_at == Expr::NumberAt::Element;
    }
    // Whether `d{k} := d.get(k, ...) op n` names one entry twice by
    // readings that run nothing and give the same whenever nothing runs
    // between them: the same name, and a written key or a String literal
    // of the same text, or the same local, or an element of the same Array
    // at the same number literal or local.
    static bool reads_its_own_entry(const Expr& assignment) {
        const Expr& target = *assignment.first;
        const Expr& get = *assignment.second->first;
        if (!same_reading(*target.first, *get.first))
            return false;
        const Expr& key = *get.arguments[0];
        if (!target.second)
            return key.op == Op::String &&
                   target.written_keys.front().view() == as<StringLiteral>(key.source)->value;
        return same_reading(*target.second, key);
    }
    static bool same_reading(const Expr& one, const Expr& other) {
        if (one.op != other.op)
            return false;
        if (one.op == Op::String)
            return as<StringLiteral>(one.source)->value == as<StringLiteral>(other.source)->value;
        if (one.op == Op::Local || one.op == Op::Cell)
            return one.name == other.name && one.hops == other.hops && one.slot == other.slot;
        if (one.op == Op::FreeName)
            return one.name == other.name && as<Identifier>(one.source)->binding_depth ==
                                                 as<Identifier>(other.source)->binding_depth;
        if (one.number_at == Expr::NumberAt::Element && other.number_at == one.number_at)
            return same_reading(*one.first, *other.first) &&
                   (one.second->number_at == Expr::NumberAt::Literal
                        ? other.second->number_at == Expr::NumberAt::Literal &&
                              one.second->number == other.second->number
                        : same_reading(*one.second, *other.second));
        return false;
    }

    // Whether a value is `d.get(k) op n` or `d.get(k, n) op n` with an
    // arithmetic `op`, on a name that may hold a Dict at hand.
    static bool got_from_dict(const Expr& value) {
        static const Symbol get = Symbol::intern("get");
        if (value.op != Op::Arithmetic || value.first->op != Op::MethodCall)
            return false;
        const Expr& call = *value.first;
        List<CallArgument> arguments = as<Call>(call.source)->arguments;
        return as<MemberAccess>(as<Call>(call.source)->callee)->member == get &&
               name_at_hand(*call.first) && (arguments.size() == 1 || arguments.size() == 2) &&
               std::all_of(arguments.begin(), arguments.end(), [](const CallArgument& argument) {
                   return argument.kind == CallArgument::Kind::Positional;
               });
    }

    // Whether a target is one the lowered stores take: an element or an
    // entry whose containers the tree walker resolves one by one down to a
    // name or another expression (a slice or a path on the way are its
    // own).
    static bool element_target(const ast::Expr* target) {
        if (!is<Index>(target) && !is<DictAccess>(target))
            return false;
        for (; is<Index>(target) || is<DictAccess>(target); target = container_of(target)) {
            const ast::Expr* object = container_of(target);
            if (is<Slice>(object) ||
                (is<Binary>(object) && is_path_operator(as<Binary>(object)->op)))
                return false;
        }
        return true;
    }
    static const ast::Expr* container_of(const ast::Expr* target) {
        return is<Index>(target) ? as<Index>(target)->object : as<DictAccess>(target)->object;
    }

    // Calls of a value and method calls (`a.b(...)`, whose callee is never
    // evaluated as such) with positional arguments and arguments named by
    // a written name; spreads and computed names are the tree walker's.
    const Expr* call(const Call* source) {
        if (!written_arguments(source->arguments))
            return tree_walked(source);
        bool method = is<MemberAccess>(source->callee);
        const Expr* callee =
            expression(method ? as<MemberAccess>(source->callee)->object : source->callee);
        if (!callee)
            return nullptr;
        bool named = false;
        for (const CallArgument& argument : source->arguments)
            named |= argument.kind == CallArgument::Kind::Named;
        Op op = method ? Op::MethodCall : named ? Op::CallNamed : Op::Call;
        return with_arguments(op, source, callee, source->arguments);
    }

    // `await { f(...) }`, the common form: a call of a value with
    // positional arguments, alone in a block that opens no scope, lowered
    // as a call site and awaited there (await_call). Any other await block
    // is the tree walker's.
    const Expr* await_call(const AwaitExpression* source) {
        const Call* call = awaited_call(source->body);
        if (!call)
            return tree_walked(source);
        const Expr* callee = expression(call->callee);
        if (!callee)
            return nullptr;
        return with_arguments(Op::AwaitCall, source, callee, call->arguments);
    }

    static const Call* awaited_call(const BlockStatement* block) {
        if (block->needs_lexical_scope || block->statements.size() != 1 ||
            !is<ExpressionStatement>(block->statements[0]))
            return nullptr;
        const ast::Expr* awaited = as<ExpressionStatement>(block->statements[0])->expression;
        if (!is<Call>(awaited) || is<MemberAccess>(as<Call>(awaited)->callee))
            return nullptr;
        const Call* call = as<Call>(awaited);
        bool positional = std::all_of(call->arguments.begin(), call->arguments.end(),
                                      [](const CallArgument& argument) {
                                          return argument.kind == CallArgument::Kind::Positional;
                                      });
        return positional ? call : nullptr;
    }

    static bool by_written_names(List<CallArgument> arguments) {
        return std::all_of(arguments.begin(), arguments.end(), [](const CallArgument& argument) {
            return argument.kind == CallArgument::Kind::Named &&
                   argument.name.kind == DictKey::Kind::Identifier;
        });
    }

    static bool written_arguments(List<CallArgument> arguments) {
        return std::all_of(arguments.begin(), arguments.end(), [](const CallArgument& argument) {
            return argument.kind == CallArgument::Kind::Positional ||
                   (argument.kind == CallArgument::Kind::Named &&
                    argument.name.kind != DictKey::Kind::Expression);
        });
    }

    // A node with `first` and one node per argument, in order.
    const Expr* with_arguments(Op op, const ast::Expr* source, const Expr* first,
                               List<CallArgument> sources) {
        std::vector<const Expr*> arguments;
        arguments.reserve(sources.size());
        for (const CallArgument& argument : sources) {
            const Expr* value = expression(argument.value);
            if (!value)
                return nullptr;
            arguments.push_back(value);
        }
        Expr& node = make(op, source);
        node.first = first;
        node.arguments = std::move(arguments);
        if (op == Op::MethodCall && (first->op == Op::Local || first->op == Op::FreeName))
            node.array_method = array_method(as<MemberAccess>(as<Call>(source)->callee)->member);
        if (op == Op::ConstructByNames)
            node.construction_site = &m_body.construction_sites.emplace_back();
        node.arguments_only_read =
            op == Op::MethodCall &&
            is<Identifier>(as<MemberAccess>(as<Call>(source)->callee)->object) &&
            std::all_of(sources.begin(), sources.end(),
                        [](const CallArgument& argument) {
                            return argument.kind == CallArgument::Kind::Positional;
                        }) &&
            std::all_of(node.arguments.begin(), node.arguments.end(),
                        [](const Expr* argument) { return number_where_it_stands(*argument); });
        if (array_method_at_hand(node, sources))
            node.set_op(Op::ArrayMethodCall);
        return with_readers(&node);
    }

    // `name.push(v)` with `v` a scalar literal or a local, `name.pop()`
    // or `name.length()`, on a name read again after its arguments (as
    // every name but `system` is): what the arguments read cannot change
    // the name.
    static bool array_method_at_hand(const Expr& node, List<CallArgument> sources) {
        if (node.array_method == Expr::ArrayMethod::None ||
            !receiver_read_again(as<MemberAccess>(as<Call>(node.source)->callee)->object))
            return false;
        switch (node.array_method) {
        case Expr::ArrayMethod::None: return false;
        case Expr::ArrayMethod::Push: {
            if (sources.size() != 1 || sources[0].kind != CallArgument::Kind::Positional)
                return false;
            Op op = node.arguments[0]->op;
            return op == Op::Number || op == Op::String || op == Op::Boolean || op == Op::Null ||
                   op == Op::Local;
        }
        case Expr::ArrayMethod::Pop:
        case Expr::ArrayMethod::Length: return sources.empty();
        }
        return false;
    }

    static Expr::ArrayMethod array_method(Symbol name) {
        static const Symbol push = Symbol::intern("push");
        static const Symbol pop = Symbol::intern("pop");
        static const Symbol length = Symbol::intern("length");
        return name == push     ? Expr::ArrayMethod::Push
               : name == pop    ? Expr::ArrayMethod::Pop
               : name == length ? Expr::ArrayMethod::Length
                                : Expr::ArrayMethod::None;
    }

    // `new C(...)` of a callee evaluated as such, without per-object
    // traits; other shapes are the tree walker's.
    const Expr* construction(const Unary* source) {
        if (!is<Call>(source->argument) || !source->traits.empty())
            return tree_walked(source);
        auto* call = as<Call>(source->argument);
        if (is<MemberAccess>(call->callee) || !written_arguments(call->arguments))
            return tree_walked(source);
        const Expr* callee = expression(call->callee);
        if (!callee)
            return nullptr;
        Op op = by_written_names(call->arguments) ? Op::ConstructByNames : Op::Construct;
        return with_arguments(op, source, callee, call->arguments);
    }

    // A let of a list that binds: its value is lowered before the name is
    // bound, so the name is refused there.
    const Stmt* declaration(const VariableDeclaration* source) {
        if (source->is_weak_storage)
            return refused("a weak let");
        const Expr* init = nullptr;
        if (source->init && !(init = expression(source->init)))
            return nullptr;
        StaticScope& here = m_scopes.back();
        // A let with no declared type of a number that may be read running
        // nothing binds it without a Value.
        bool of_number = init && !source->declared_type &&
                         (number_where_it_stands(*init) || number_read_first(*init));
        Stmt& node = make(here.with_cells ? StmtOp::DeclarationInCells
                          : of_number     ? StmtOp::NumberDeclaration
                                          : StmtOp::Declaration,
                          source);
        node.expression = init;
        node.index = *here.names->slot_of(source->name);
        node.slot = here.base + node.index;
        here.is_mutable.resize(std::max<size_t>(here.is_mutable.size(), node.index + 1));
        here.is_mutable[node.index] = !source->is_const;
        return &node;
    }

    // An import that lists names, which bind in the order listed, each
    // mutable, in the slots that follow the first name's (the list binds
    // each here first, so the resolver placed them so). A wildcard may
    // bind any name, and a condition or `try` the listed names as
    // constants: those imports stay the tree walker's.
    const Stmt* import(const ImportDeclaration* source) {
        if (source->import_all || source->condition || source->try_mode)
            return refused(report_of(source, "with a wildcard, a condition or try"));
        StaticScope& here = m_scopes.back();
        std::optional<uint32_t> first;
        uint32_t place = 0;
        for (const ImportSpecifier& specifier : source->specifiers) {
            std::optional<uint32_t> index = here.names->slot_of(specifier.local);
            if (!index || (first && *index != *first + place))
                return refused("an import whose names are not placed in a row");
            first = first.value_or(*index);
            ++place;
            here.is_mutable.resize(std::max<size_t>(here.is_mutable.size(), *index + 1));
            here.is_mutable[*index] = true;
        }
        Stmt& node = make(StmtOp::Import, source);
        node.index = first.value_or(0);
        node.slot = here.base + node.index;
        return &node;
    }

    static ScopeShape shape_of(const StaticScope& scope) {
        return ScopeShape{scope.base, scope.names->names, scope.is_mutable, scope.with_cells,
                          scope.cell_at};
    }

    // The scope `node` opens, nested in the innermost one: its slots follow
    // all of its parent's, so that the scopes open together never share
    // one. A statement of the main program opens its scopes in the global
    // scope, which has no slots.
    void open_nested_scope(const void* node) {
        StaticScope nested = static_scope(m_resolved, node);
        if (!m_scopes.empty()) {
            const StaticScope& parent = m_scopes.back();
            nested.base = parent.base + static_cast<uint32_t>(parent.names->names.size());
        }
        m_scopes.push_back(std::move(nested));
        m_depth = std::max(m_depth, m_scopes.size());
    }

    const ScopeShape* close_nested_scope() {
        const StaticScope& nested = m_scopes.back();
        m_slot_count =
            std::max(m_slot_count, nested.base + static_cast<uint32_t>(nested.names->names.size()));
        const ScopeShape* shape = &m_body.shapes.emplace_back(shape_of(nested));
        m_scopes.pop_back();
        return shape;
    }

    // Whether a returned value is arithmetic on two calls.
    static bool returns_arithmetic_of_calls(const Expr* value) {
        return value && value->op == Op::Arithmetic && value->first->op == Op::Call &&
               value->second->op == Op::Call;
    }

    // What a `return` of a number literal or a local returns.
    static const Expr* returned_at_hand(const Stmt& statement) {
        const Expr* value = statement.op == StmtOp::Return ? statement.expression : nullptr;
        return value && (value->op == Op::Number || value->op == Op::Local) ? value : nullptr;
    }

    // A do block whose list ends only normally or with an error; one that
    // may end it otherwise (a return, a loop control) is the tree walker's.
    const Expr* do_block(const DoExpression* source) {
        if (holds_jump<ast::Stmt>(source->body))
            return tree_walked(source);
        const Block* body = block(source->body);
        if (!body)
            return nullptr;
        Expr& node = make(Op::DoBlock, source);
        node.block = body;
        return &node;
    }

    const Block* block(const BlockStatement* source) {
        Block& lowered = m_body.blocks.emplace_back();
        lowered.own_scope = source->needs_lexical_scope;
        if (lowered.own_scope)
            open_nested_scope(source);
        bool lowered_all = list(source->statements, lowered.list, lowered.own_scope);
        if (lowered.own_scope)
            lowered.shape = close_nested_scope();
        else if (lowered.list.statements.size() == 1)
            lowered.returns_at_hand = returned_at_hand(*lowered.list.statements[0]);
        return lowered_all ? &lowered : nullptr;
    }

    const Stmt* statement(const ast::Stmt* source) {
        switch (source->kind) {
        case StmtKind::ExpressionStatement: {
            const Expr* value = expression(as<ExpressionStatement>(source)->expression);
            if (!value)
                return nullptr;
            Stmt& node = make(statement_of(*value), source);
            node.expression = value;
            return &node;
        }
        case StmtKind::KeywordStatement:
        case StmtKind::ThrowStatement:
        case StmtKind::DieStatement:
            if (!children_bind_nothing(source))
                return refused(report_of(source, "that binds a name in its scope"));
            asks_for_scopes();
            walked(source);
            return &make(StmtOp::TreeWalked, source);
        case StmtKind::TryStatement:
        case StmtKind::SwitchStatement: return whole_statement(source);
        case StmtKind::Block: {
            const Block* lowered = block(as<BlockStatement>(source));
            if (!lowered)
                return nullptr;
            Stmt& node = make(StmtOp::Block, source);
            node.block = lowered;
            return &node;
        }
        case StmtKind::IfStatement: {
            auto* conditional = as<IfStatement>(source);
            const Expr* test = expression(conditional->test);
            const Block* consequent = test ? block(conditional->consequent) : nullptr;
            const Stmt* alternate = nullptr;
            if (!consequent ||
                (conditional->alternate && !(alternate = statement(conditional->alternate))))
                return nullptr;
            Stmt& node = make(StmtOp::IfElse, source);
            node.expression = test;
            node.block = consequent;
            node.alternate = alternate;
            return &node;
        }
        case StmtKind::PostfixConditionalStatement: {
            auto* conditional = as<PostfixConditionalStatement>(source);
            if (is<VariableDeclaration>(conditional->statement))
                return refused("a let under a postfix condition");
            const Expr* test = expression(conditional->test);
            const Stmt* guarded = test ? statement(conditional->statement) : nullptr;
            if (!guarded)
                return nullptr;
            Stmt& node = make(StmtOp::PostfixConditional, source);
            node.expression = test;
            node.alternate = guarded;
            return &node;
        }
        case StmtKind::WhileStatement: {
            auto* loop = as<WhileStatement>(source);
            open_loop();
            const Expr* test = expression(loop->test);
            const Block* body = test ? block(loop->body) : nullptr;
            bool in_scopes = close_loop();
            if (!body)
                return nullptr;
            Stmt& node = make(StmtOp::WhileLoop, source);
            node.expression = test;
            node.block = body;
            node.in_scopes = in_scopes;
            return &node;
        }
        case StmtKind::ForStatement: return for_loop(as<ForStatement>(source));
        case StmtKind::ReturnStatement: {
            auto* returned = as<ReturnStatement>(source);
            const Expr* value = nullptr;
            if (returned->argument && !(value = expression(returned->argument)))
                return nullptr;
            // `return f(a) + f(b)` as one statement: without it fib runs 9 %
            // more instructions.
            Stmt& node = make(returns_arithmetic_of_calls(value) ? StmtOp::ReturnArithmeticOfCalls
                                                                 : StmtOp::Return,
                              source);
            node.expression = value;
            return &node;
        }
        case StmtKind::LoopControlStatement: {
            if (as<LoopControlStatement>(source)->keyword == LoopControlKeyword::Last)
                return &make(StmtOp::LoopLast, source);
            return &make(StmtOp::LoopNext, source);
        }
        default: return refused(report_of(source, ""));
        }
    }

    // A number literal or a local, whose number is read where it stands.
    static bool number_where_it_stands(const Expr& operand) {
        return operand.number_at == Expr::NumberAt::Literal ||
               operand.number_at == Expr::NumberAt::Slot;
    }
    // A value whose number a statement reads first, before evaluating it
    // the general way: a failed read is paid again there, which for an
    // element of an Array found through a name around the body is a second
    // lookup of the name, so such an element is evaluated at once.
    static bool number_read_first(const Expr& value) {
        return value.read_number && !(value.op == Op::Index && value.first->op == Op::FreeName);
    }
    // `a[i]` with `a` a local and `i` a number at hand.
    static bool local_element_at_hand(const Expr& element) {
        return element.op == Op::Index && element.first->op == Op::Local &&
               number_where_it_stands(*element.second);
    }

    // An expression statement: the assignments that give a value nobody
    // reads have statements of their own that make none.
    static StmtOp statement_of(const Expr& value) {
        switch (value.op) {
        case Op::UpdateLocal:
            // `name += n` and `name -= n` by a number literal, the loop
            // counters: without them bench/core's loop runs 5 % more
            // instructions, sudoku 4 %, modulo_loop 3 %.
            if (value.second->number_at == Expr::NumberAt::Literal &&
                value.binary_op == BinaryOp::Add)
                return StmtOp::StepLocalAdd;
            if (value.second->number_at == Expr::NumberAt::Literal &&
                value.binary_op == BinaryOp::Subtract)
                return StmtOp::StepLocalSubtract;
            return StmtOp::UpdateLocal;
        case Op::AssignLocal:
            // A number read running nothing stored straight into the slot:
            // without it queens_bits runs 10 % more instructions.
            return value.second->op != Op::Arithmetic && number_read_first(*value.second)
                       ? StmtOp::AssignReadNumber
                       : StmtOp::AssignLocal;
        case Op::UpdateFree: return StmtOp::UpdateFree;
        case Op::UpdateElementArithmetic:
            // Without this form the element-update cliff pair is 1.37 × its
            // twin (1.28 × with it).
            return local_element_at_hand(*value.first) && number_where_it_stands(*value.second)
                       ? StmtOp::UpdateLocalElement
                       : StmtOp::UpdateElement;
        case Op::AssignElement: return StmtOp::AssignElement;
        case Op::UpdateLocalEntry: return StmtOp::UpdateLocalEntry;
        default: return StmtOp::Expression;
        }
    }

    // A statement the tree walker runs whole in the scope it stands in:
    // one that binds no name there (what its blocks declare goes into
    // scopes of their own).
    const Stmt* whole_statement(const ast::Stmt* source) {
        ast::Stmt* alone = const_cast<ast::Stmt*>(source);
        if (optimizer::block_needs_lexical_scope({&alone, 1}))
            return refused(report_of(source, "that binds a name in its scope"));
        asks_for_scopes();
        walked(source);
        return &make(StmtOp::TreeWalked, source);
    }

    // `for (name in a ... b)`: the bounds (the range's own operands,
    // never evaluated as a range), then the body's list in a scope per
    // number that binds the loop variable first. `for (name in items)`
    // likewise, with an else block for no items (a range is never empty).
    // An item loop that cannot be lowered runs whole in the tree walker.
    const Stmt* for_loop(const ForStatement* source) {
        if (!source->variable)
            return whole_statement(source);
        if (is<Binary>(source->iterable) && as<Binary>(source->iterable)->op == BinaryOp::Range) {
            auto* range = as<Binary>(source->iterable);
            return loop_over(source, StmtOp::RangeLoop,
                             with_operands(Op::Bounds, range, range->left, range->right));
        }
        Attempt attempt = attempt_of();
        const Expr* items = expression(source->iterable);
        const Stmt* lowered = items ? loop_over(source, StmtOp::ItemLoop, items) : nullptr;
        if (lowered)
            return lowered;
        give_up(attempt);
        return whole_statement(source);
    }

    const Stmt* loop_over(const ForStatement* source, StmtOp op, const Expr* items) {
        if (!items)
            return nullptr;
        Block& body = m_body.blocks.emplace_back();
        body.own_scope = true;
        open_nested_scope(source);
        m_scopes.back().is_mutable.push_back(!source->is_const);
        open_loop();
        bool lowered_all = list(source->body->statements, body.list, true);
        bool in_scopes = close_loop();
        body.shape = close_nested_scope();
        const Stmt* otherwise = nullptr;
        if (!lowered_all || (op == StmtOp::ItemLoop && source->else_block &&
                             !(otherwise = statement(source->else_block))))
            return nullptr;
        Stmt& node = make(op, source);
        node.expression = items;
        node.block = &body;
        node.alternate = otherwise;
        node.in_scopes = in_scopes;
        return &node;
    }

    // What lowering a statement may leave behind when it fails part way,
    // for a statement that then runs whole in the tree walker instead.
    struct Attempt {
        std::vector<LoopPasses> loops;
        bool loop_in_slots;
        uint32_t slot_count;
        size_t depth;
        size_t walked;
    };
    Attempt attempt_of() const {
        return {m_loops, m_loop_in_slots, m_slot_count, m_depth, m_walked.size()};
    }
    void give_up(Attempt& attempt) {
        m_refusal.clear();
        m_walked.resize(attempt.walked);
        m_loops = std::move(attempt.loops);
        m_loop_in_slots = attempt.loop_in_slots;
        m_slot_count = attempt.slot_count;
        m_depth = attempt.depth;
    }

public:
    // Counts the outcome of lowering a `what` for the report.
    void report(std::string_view what, bool lowered) const {
        if (!report::enabled())
            return;
        if (!lowered) {
            report::count(
                fmt::format("{} refused: {}", what, m_refusal.empty() ? "(no reason)" : m_refusal));
            return;
        }
        report::count(fmt::format("{} lowered", what));
        for (const std::string& node : m_walked)
            report::count(fmt::format("tree walker runs: {}", node));
    }

private:
    // For the report: why lowering failed (the first refusal met), and
    // what the tree walker runs of what it lowered.
    std::nullptr_t refused(std::string_view reason) {
        if (report::enabled() && m_refusal.empty())
            m_refusal = reason;
        return nullptr;
    }
    template <typename Node>
    static std::string report_of(const Node* source, std::string_view detail) {
        if (!report::enabled())
            return {};
        std::string text = report::describe(source);
        if (!detail.empty())
            text += std::string(" ") + std::string(detail);
        return text;
    }
    template <typename Node>
    void walked(const Node* source, std::string_view detail = "") {
        if (report::enabled())
            m_walked.push_back(report_of(source, detail));
    }

    std::string m_refusal;
    std::vector<std::string> m_walked;
    // Written Dict keys are made as the tree walker makes them.
    EvalRuntime& m_runtime;
    LoweredBody& m_body;
    const ResolvedNames& m_resolved;
    bool m_of_method;
    std::vector<StaticScope> m_scopes;
    std::vector<LoopPasses> m_loops;
    bool m_loop_in_slots = false;
    uint32_t m_slot_count = 0;
    size_t m_depth = 1;
};

void choose_slot_frame(LoweredBody& body, const Lowering& lowering) {
    bool in_slots = body.binds_arguments_as_given && lowering.depth() <= Frame::kMaxDepth;
    body.slot_frame = in_slots && lowering.slot_count() <= Slots::kCapacity;
    body.heap_slot_frame = in_slots && !body.slot_frame;
    body.called_directly = body.binds_arguments_as_given && !body.heap_slot_frame;
    if (in_slots) {
        body.call_scope = lowering.call_scope();
        body.slot_count = lowering.slot_count();
        body.returns_to_slots = lowering.loop_in_slots();
    }
}

bool lower_into(LoweredBody& body, Lowering& lowering, const FunctionValue& function) {
    const FunctionBody& source = *function.body;
    if (!lowering.open_call_scope(function.params, source.kind == FunctionBody::Kind::Expression
                                                       ? static_cast<const void*>(source.expression)
                                                       : static_cast<const void*>(source.block)))
        return false;
    body.binds_arguments_as_given = binds_as_given(function.params, function.params.size());
    if (source.kind == FunctionBody::Kind::Expression) {
        if (!(body.expression = lowering.expression(source.expression)))
            return false;
        choose_slot_frame(body, lowering);
        return true;
    }
    if (source.kind != FunctionBody::Kind::Block)
        return false;
    ast::FinalExpressionSplit split = ast::split_final_expression(source.block->statements);
    if (!lowering.list(split.statements, body.top, true))
        return false;
    if (split.final_expression &&
        !(body.final_expression = lowering.expression(split.final_expression)))
        return false;
    choose_slot_frame(body, lowering);
    return true;
}

std::shared_ptr<const LoweredBody> lower(EvalRuntime& runtime, const FunctionValue& function) {
    // An async function's body is lowered too: it runs as its task's body
    // (its call sites make the task and never run the body themselves).
    if (function.method) { // an async method's invocation function among them
        if (report::enabled())
            report::count("function refused: a method's invocation");
        return nullptr;
    }
    const FunctionBody& source = *function.body;
    absl::flat_hash_set<const ast::Identifier*> references;
    if (source.kind == FunctionBody::Kind::Block)
        collect_references<ast::Stmt>(source.block, false, references);
    else if (source.kind == FunctionBody::Kind::Expression)
        collect_references(source.expression, false, references);
    ResolvedNames resolved(std::move(references));
    if (source.kind == FunctionBody::Kind::Block)
        passes::resolve_function(function.params, source.block, resolved);
    else if (source.kind == FunctionBody::Kind::Expression)
        passes::resolve_function(function.params, source.expression, resolved);
    auto body = std::make_shared<LoweredBody>();
    Lowering lowering(runtime, *body, resolved, source.of_method);
    bool lowered = lower_into(*body, lowering, function);
    if (lowered)
        check_fields(*body);
    lowering.report("function", lowered);
    if (lowered && !body->slot_frame && !body->heap_slot_frame && report::enabled())
        report::count(
            body->binds_arguments_as_given
                ? "function runs in scopes: blocks and loops nested too deep for slots"
                : "function runs in scopes: its parameters do not bind arguments as given");
    return lowered ? body : nullptr;
}

} // namespace

bool enabled_by_default() {
    const char* setting = std::getenv("TEVO_FAST_PATH");
    return !setting || std::string_view(setting) != "off";
}

TopLevelStatement lower_top_level_statement(EvalRuntime& runtime, LoweredBody& nodes,
                                            const ast::Stmt* source) {
    absl::flat_hash_set<const ast::Identifier*> references;
    collect_references(source, false, references);
    ResolvedNames resolved(std::move(references));
    passes::resolve_statement(source, resolved);
    Lowering lowering(runtime, nodes, resolved);
    size_t expressions = nodes.expressions.size();
    size_t statements = nodes.statements.size();
    TopLevelStatement lowered{lowering.top_level_statement(source)};
    if (lowered.statement)
        check_fields(nodes, expressions, statements);
    lowering.report("main program statement", lowered.statement != nullptr);
    lowered.in_slots = lowering.depth() <= Frame::kMaxDepth;
    lowered.slot_count = lowering.nested_slot_count();
    lowered.returns_to_slots = lowering.loop_in_slots();
    return lowered;
}

const LoweredBody* body_for(EvalRuntime& runtime, const FunctionValue& function) {
    LoweredBodies& bodies = runtime.eval_state().lowered_bodies;
    FunctionBody& source = *function.body;
    if (!bodies.enabled)
        return nullptr;
    if (source.lowering_tried)
        return source.lowered.get();
    source.lowering_tried = true;
    const void* node = source.kind == FunctionBody::Kind::Expression
                           ? static_cast<const void*>(source.expression)
                           : static_cast<const void*>(source.block);
    LoweredBodies::Entry& entry = bodies.by_node[node];
    if (entry.tree.expired())
        entry = {source.program, lower(runtime, function)};
    source.lowered = entry.body;
    if (bodies.by_node.size() >= bodies.purge_at) {
        for (auto at = bodies.by_node.begin(); at != bodies.by_node.end();) {
            if (at->second.tree.expired())
                bodies.by_node.erase(at++);
            else
                ++at;
        }
        bodies.purge_at = std::max<size_t>(64, bodies.by_node.size() * 2);
    }
    return source.lowered.get();
}

} // namespace tevo::lowered
