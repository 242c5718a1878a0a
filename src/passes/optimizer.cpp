#include "passes/optimizer.h"

#include "front/limits.h"
#include "passes/binding_depths.h"
#include "passes/constant_folding.h"
#include "passes/constant_propagation.h"
#include "passes/pipeline_flattening.h"
#include "passes/range_lowering.h"
#include "passes/scope_annotations.h"
#include "passes/switch_index.h"
#include "passes/tree_build.h"

#include <algorithm>
#include <vector>

namespace tevo::optimizer {

using namespace ast;

namespace {

bool ends_the_list(const Stmt* statement) {
    switch (statement->kind) {
    case StmtKind::ReturnStatement:
    case StmtKind::LoopControlStatement:
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement: return true;
    default: return false;
    }
}

// The spelling `canonical_spelling` gives for the written one, interned
// only when it differs.
Symbol canonical(Symbol spelling, std::string_view (*canonical_spelling)(std::string_view)) {
    std::string_view preferred = canonical_spelling(spelling.view());
    return preferred == spelling.view() ? spelling : Symbol::intern(preferred);
}

// One walk over the tree. Every function returns the height of what it
// optimised (a leaf is 1) and is told the depth it stands at (the top-level
// statements are at 1), so that rewrites which deepen the tree (pipeline
// flattening, loop lowering) can keep it within the nesting limit that
// every later walk relies on.
class Optimizer {
public:
    Optimizer(Arena& arena, const OptimizationOptions& options)
        : m_arena(arena), m_options(options) {}

    void program(Program& program) { statements(program.statements, 1); }

private:
    bool on(uint8_t pass) const { return m_options.enables(pass); }

    // ------------------------------------------------------------------
    // Statement lists and statements

    uint32_t statements(List<Stmt*>& list, uint32_t depth) {
        uint32_t height = 0;
        if (!on(2) && !on(3)) {
            for (Stmt*& statement : list)
                height = std::max(height, this->statement(statement, depth));
            return height;
        }
        std::vector<Stmt*> rebuilt;
        rebuilt.reserve(list.size());
        for (Stmt* statement : list) {
            height = std::max(height, this->statement(statement, depth));
            if (on(2)) {
                std::vector<Stmt*> yielded = constant_condition(statement);
                for (Stmt*& replacement : yielded) {
                    if (replacement != statement)
                        height = std::max(height, this->statement(replacement, depth));
                    rebuilt.push_back(replacement);
                }
            } else {
                rebuilt.push_back(statement);
            }
            if (on(3) && !rebuilt.empty() && ends_the_list(rebuilt.back()))
                break;
        }
        list = passes::make_list(m_arena, rebuilt);
        return height;
    }

    // Pass 2: a statement whose condition is a Boolean literal.
    std::vector<Stmt*> constant_condition(Stmt* statement) {
        switch (statement->kind) {
        case StmtKind::PostfixConditionalStatement: {
            auto* conditional = as<PostfixConditionalStatement>(statement);
            if (!is<BooleanLiteral>(conditional->test))
                return {statement};
            bool runs = as<BooleanLiteral>(conditional->test)->value ==
                        (conditional->keyword == ConditionKeyword::If);
            return runs ? std::vector<Stmt*>{conditional->statement} : std::vector<Stmt*>{};
        }
        case StmtKind::WhileStatement: {
            auto* loop = as<WhileStatement>(statement);
            if (is<BooleanLiteral>(loop->test) && !as<BooleanLiteral>(loop->test)->value)
                return {};
            return {statement};
        }
        case StmtKind::IfStatement: {
            auto* branch = as<IfStatement>(statement);
            if (!is<BooleanLiteral>(branch->test))
                return {statement};
            if (as<BooleanLiteral>(branch->test)->value) {
                // Declarations of the block must not land in the enclosing
                // scope: a block that needs its own scope stays a block.
                if (branch->consequent->needs_lexical_scope)
                    return {branch->consequent};
                return std::vector<Stmt*>(branch->consequent->statements.begin(),
                                          branch->consequent->statements.end());
            }
            if (branch->alternate)
                return {branch->alternate};
            return {};
        }
        default: return {statement};
        }
    }

    uint32_t block(BlockStatement* block, uint32_t depth) {
        uint32_t height = statements(block->statements, depth + 1);
        if (on(0))
            block->needs_lexical_scope =
                block_needs_lexical_scope_after_children(block->statements);
        return height + 1;
    }

    uint32_t optional(Expr*& slot, uint32_t depth) { return slot ? expression(slot, depth) : 0; }

    uint32_t key(DictKey& key, uint32_t depth) {
        return key.kind == DictKey::Kind::Expression ? expression(key.expression, depth) : 0;
    }

    uint32_t handlers(List<CatchClause> handlers, uint32_t depth) {
        uint32_t height = 0;
        for (CatchClause& clause : handlers)
            height = std::max(height, block(clause.body, depth));
        return height;
    }

    uint32_t class_members(List<ClassMember> members, uint32_t depth) {
        uint32_t height = 0;
        for (ClassMember& member : members) {
            switch (member.kind) {
            case ClassMember::Kind::Field:
                height = std::max(height, optional(member.field->default_value, depth));
                break;
            case ClassMember::Kind::Method:
                height = std::max(height, block(member.method->body, depth));
                break;
            case ClassMember::Kind::Class:
                height =
                    std::max(height, class_members(member.class_declaration->body, depth + 1) + 1);
                break;
            case ClassMember::Kind::Trait:
                height =
                    std::max(height, class_members(member.trait_declaration->body, depth + 1) + 1);
                break;
            }
        }
        return height;
    }

    uint32_t statement(Stmt*& slot, uint32_t depth) {
        uint32_t height = 1 + statement_parts(slot, depth);
        if (on(11) && depth + height + 1 <= kMaxNestingDepth) {
            if (Stmt* lowered = lower_range_array_loop(m_arena, slot)) {
                slot = lowered;
                height = statement(slot, depth);
            }
        }
        return height;
    }

    // The height of the statement's children.
    uint32_t statement_parts(Stmt* node, uint32_t depth) {
        uint32_t below = depth + 1;
        switch (node->kind) {
        case StmtKind::Block: return block(as<BlockStatement>(node), depth) - 1;
        case StmtKind::VariableDeclaration:
            // Pass 6 leaves the type-check marker as inference set it.
            return optional(as<VariableDeclaration>(node)->init, below);
        case StmtKind::VariableUnpackDeclaration: {
            auto* declaration = as<VariableUnpackDeclaration>(node);
            uint32_t height = expression(declaration->init, below);
            for (DeclarationBindingEntry& entry : declaration->pattern.entries) {
                height = std::max(height, key(entry.key, below));
                height = std::max(height, optional(entry.default_value, below));
            }
            return height;
        }
        case StmtKind::FunctionDeclaration:
            return block(as<FunctionDeclaration>(node)->body, below);
        case StmtKind::ClassDeclaration:
            return class_members(as<ClassDeclaration>(node)->body, below);
        case StmtKind::TraitDeclaration:
            return class_members(as<TraitDeclaration>(node)->body, below);
        case StmtKind::ImportDeclaration: {
            auto* condition = as<ImportDeclaration>(node)->condition;
            return condition ? expression(condition->test, below) : 0;
        }
        case StmtKind::IfStatement: {
            auto* branch = as<IfStatement>(node);
            uint32_t height = expression(branch->test, below);
            height = std::max(height, block(branch->consequent, below));
            if (branch->alternate)
                height = std::max(height, statement(branch->alternate, below));
            return height;
        }
        case StmtKind::WhileStatement:
            return std::max(expression(as<WhileStatement>(node)->test, below),
                            block(as<WhileStatement>(node)->body, below));
        case StmtKind::ForStatement: {
            auto* loop = as<ForStatement>(node);
            uint32_t height = expression(loop->iterable, below);
            height = std::max(height, block(loop->body, below));
            if (loop->else_block)
                height = std::max(height, block(loop->else_block, below));
            return height;
        }
        case StmtKind::SwitchStatement: return switch_parts(as<SwitchStatement>(node), below);
        case StmtKind::TryStatement:
            return std::max(block(as<TryStatement>(node)->body, below),
                            handlers(as<TryStatement>(node)->handlers, below));
        case StmtKind::ReturnStatement: return optional(as<ReturnStatement>(node)->argument, below);
        case StmtKind::LoopControlStatement: return 0;
        case StmtKind::ThrowStatement:
        case StmtKind::DieStatement:
            return expression(static_cast<ThrowStatement*>(node)->argument, below);
        case StmtKind::ExpressionStatement:
            return expression(as<ExpressionStatement>(node)->expression, below);
        case StmtKind::PostfixConditionalStatement: {
            auto* conditional = as<PostfixConditionalStatement>(node);
            uint32_t height = statement(conditional->statement, below);
            return std::max(height, expression(conditional->test, below));
        }
        case StmtKind::KeywordStatement: {
            uint32_t height = 0;
            for (Expr*& argument : as<KeywordStatement>(node)->arguments)
                height = std::max(height, expression(argument, below));
            return height;
        }
        }
        return 0;
    }

    uint32_t switch_parts(SwitchStatement* node, uint32_t depth) {
        uint32_t height = expression(node->discriminant, depth);
        // The comparators are written in their canonical spelling whichever
        // passes run.
        if (node->comparator)
            node->comparator = canonical(node->comparator, canonical_binary_spelling);
        for (SwitchCase& switch_case : node->cases) {
            for (Symbol& op : switch_case.operators) {
                if (op)
                    op = canonical(op, canonical_binary_spelling);
            }
            for (Expr*& value : switch_case.values)
                height = std::max(height, expression(value, depth + 1));
            height = std::max(height, statements(switch_case.consequent, depth + 1) + 1);
        }
        if (node->default_body)
            height = std::max(height, statements(*node->default_body, depth + 1) + 1);
        if (on(10))
            build_switch_index(m_arena, node);
        return height;
    }

    // ------------------------------------------------------------------
    // Expressions

    uint32_t arguments(List<CallArgument> arguments, uint32_t depth) {
        uint32_t height = 0;
        for (CallArgument& argument : arguments) {
            if (argument.kind == CallArgument::Kind::Named)
                height = std::max(height, key(argument.name, depth));
            height = std::max(height, expression(argument.value, depth));
        }
        return height;
    }

    uint32_t parts(List<TemplatePart> parts, uint32_t depth) {
        uint32_t height = 0;
        for (TemplatePart& part : parts) {
            if (part.kind == TemplatePart::Kind::Expression)
                height = std::max(height, expression(part.expression, depth));
        }
        return height;
    }

    uint32_t expression(Expr*& slot, uint32_t depth) {
        Expr* node = slot;
        uint32_t below = depth + 1;
        uint32_t children = 0;
        switch (node->kind) {
        case ExprKind::Identifier:
        case ExprKind::NumberLiteral:
        case ExprKind::StringLiteral:
        case ExprKind::BinaryStringLiteral:
        case ExprKind::BooleanLiteral:
        case ExprKind::NullLiteral: return 1;
        case ExprKind::RegexLiteral: {
            auto* regex = as<RegexLiteral>(node);
            children = parts(regex->parts, below);
            if (regex->parts.empty() && on(4))
                regex->cache_key =
                    m_arena.copy(regex_cache_key(regex->pattern, regex->flags.view()));
            break;
        }
        case ExprKind::ArrayLiteral:
        case ExprKind::SetLiteral:
        case ExprKind::BagLiteral: {
            auto* literal = static_cast<ArrayLiteral*>(node);
            for (Expr*& element : literal->elements)
                children = std::max(children, expression(element, below));
            if (on(9))
                literal->capacity_hint = collection_element_capacity_hint(literal->elements);
            break;
        }
        case ExprKind::DictLiteral:
        case ExprKind::PairListLiteral: {
            auto* literal = static_cast<DictLiteral*>(node);
            for (DictEntry& entry : literal->entries) {
                children = std::max(children, key(entry.key, below));
                children = std::max(children, expression(entry.value, below));
            }
            if (on(9))
                literal->capacity_hint =
                    std::min<uint64_t>(literal->entries.size(), kMaxCapacityHint);
            break;
        }
        case ExprKind::TemplateLiteral:
            children = parts(as<TemplateLiteral>(node)->parts, below);
            break;
        case ExprKind::Unary: {
            auto* unary = as<Unary>(node);
            children = expression(unary->argument, below);
            if (on(7))
                unary->op_text = canonical(unary->op_text, canonical_unary_spelling);
            break;
        }
        case ExprKind::Binary: {
            auto* binary = as<Binary>(node);
            uint32_t left = expression(binary->left, below);
            uint32_t right = expression(binary->right, below);
            children = std::max(left, right);
            if (on(7))
                binary->op_text = canonical(binary->op_text, canonical_binary_spelling);
            if (on(8) && is_pipe(binary->op) && depth + left + right - 1 <= kMaxNestingDepth) {
                if (Expr* flattened = flatten_pipeline(binary)) {
                    slot = flattened;
                    return fold(slot, left + right - 1);
                }
            }
            break;
        }
        case ExprKind::Assignment: {
            auto* assignment = as<Assignment>(node);
            children =
                std::max(expression(assignment->left, below), expression(assignment->right, below));
            if (on(7))
                assignment->op_text = canonical(assignment->op_text, canonical_assign_spelling);
            break;
        }
        case ExprKind::PostfixUpdate: {
            auto* update = as<PostfixUpdate>(node);
            // "++" and "--" have no other spelling.
            children = expression(update->argument, below);
            break;
        }
        case ExprKind::Ternary: {
            auto* ternary = as<Ternary>(node);
            children = expression(ternary->test, below);
            children = std::max(children, expression(ternary->consequent, below));
            children = std::max(children, expression(ternary->alternate, below));
            break;
        }
        case ExprKind::DefinedOr:
            children = std::max(expression(as<DefinedOr>(node)->left, below),
                                expression(as<DefinedOr>(node)->right, below));
            break;
        case ExprKind::Index:
            children = std::max(expression(as<Index>(node)->object, below),
                                expression(as<Index>(node)->index, below));
            break;
        case ExprKind::Call:
            children = std::max(expression(as<Call>(node)->callee, below),
                                arguments(as<Call>(node)->arguments, below));
            break;
        case ExprKind::DynamicMemberCall: {
            auto* call = as<DynamicMemberCall>(node);
            children = expression(call->object, below);
            children = std::max(children, expression(call->member, below));
            children = std::max(children, arguments(call->arguments, below));
            break;
        }
        case ExprKind::MemberAccess:
            children = expression(as<MemberAccess>(node)->object, below);
            break;
        case ExprKind::Slice: {
            auto* slice = as<Slice>(node);
            children = expression(slice->object, below);
            children = std::max(children, optional(slice->start, below));
            children = std::max(children, optional(slice->end, below));
            break;
        }
        case ExprKind::DictAccess:
            children = std::max(expression(as<DictAccess>(node)->object, below),
                                key(as<DictAccess>(node)->key, below));
            break;
        case ExprKind::Lambda: children = expression(as<Lambda>(node)->body, below); break;
        case ExprKind::FunctionExpression:
            children = block(as<FunctionExpression>(node)->body, below);
            break;
        case ExprKind::LetExpression:
            children = optional(as<LetExpression>(node)->init, below);
            break;
        case ExprKind::TryExpression:
            children = std::max(block(as<TryExpression>(node)->body, below),
                                handlers(as<TryExpression>(node)->handlers, below));
            break;
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression:
            children = block(static_cast<DoExpression*>(node)->body, below);
            break;
        case ExprKind::SuperCall:
            children = arguments(as<SuperCall>(node)->arguments, below);
            break;
        }
        return fold(slot, children + 1);
    }

    // Pass 1 on an optimised expression of the given height.
    uint32_t fold(Expr*& slot, uint32_t height) {
        if (!on(1))
            return height;
        if (Expr* folded = fold_expression(m_arena, slot)) {
            slot = folded;
            // A folded literal is a leaf; a folded conditional is one of its
            // branches, no taller than it was.
            bool leaf = is<NumberLiteral>(folded) || is<StringLiteral>(folded) ||
                        is<BooleanLiteral>(folded);
            return leaf ? 1 : height;
        }
        return height;
    }

    Arena& m_arena;
    OptimizationOptions m_options;
};

} // namespace

void optimize_program(Program& program, const OptimizationOptions& options) {
    if (!options.enables_any())
        return;
    Optimizer(program.arena, options).program(program);
    if (options.enables(1)) {
        propagate_constants(program.arena, program);
        Optimizer(program.arena, options.without(2).without(3)).program(program);
    }
    if (options.enables(5))
        annotate_binding_depths(program);
}

} // namespace tevo::optimizer
