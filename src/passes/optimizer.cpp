#include "passes/optimizer.h"

#include "front/ast_walk.h"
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
// every later walk relies on. Pass 6 leaves the type-check markers as
// inference set them.
class Optimizer {
public:
    Optimizer(Arena& arena, const OptimizationOptions& options, size_t largest_text)
        : m_arena(arena), m_options(options), m_largest_text(largest_text) {}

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
            bool runs = condition_lets_run(conditional->keyword,
                                           as<BooleanLiteral>(conditional->test)->value);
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

    // The height of a node's children, each optimised in its slot at
    // `depth`.
    template <typename Node>
    uint32_t children(Node* node, uint32_t depth) {
        uint32_t height = 0;
        for_each_child_slot(
            node,
            Overloaded{
                [&](Expr*& slot) { height = std::max(height, expression(slot, depth)); },
                [&](Stmt*& slot) { height = std::max(height, statement(slot, depth)); },
                // A block, class or trait slot keeps its node: only what
                // is inside changes.
                [&](auto*& slot) { height = std::max(height, 1 + statement_parts(slot, depth)); },
                // Parameter defaults stay as written, as they always
                // have: marshal writes a function's parameters from the
                // tree, so a script would see them change.
                [](List<Parameter>) {},
            });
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
        return visit(node, Overloaded{
                               // Its list may lose statements, and with them
                               // its need of a scope.
                               [&](BlockStatement* list) { return block(list, depth) - 1; },
                               // Each case is a level of its own, and the
                               // index is built from the optimised values.
                               [&](SwitchStatement* switch_statement) {
                                   return switch_parts(switch_statement, depth + 1);
                               },
                               [&](Stmt* other) { return children(other, depth + 1); },
                           });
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

    uint32_t expression(Expr*& slot, uint32_t depth) {
        if (is<Binary>(slot))
            return binary(slot, as<Binary>(slot), depth);
        uint32_t height = children(slot, depth + 1) + 1;
        annotate(slot);
        return fold(slot, height);
    }

    // Pipeline flattening needs each operand's height.
    uint32_t binary(Expr*& slot, Binary* binary, uint32_t depth) {
        uint32_t left = expression(binary->left, depth + 1);
        uint32_t right = expression(binary->right, depth + 1);
        if (on(7))
            binary->op_text = canonical(binary->op_text, canonical_binary_spelling);
        if (on(8) && is_pipe(binary->op) && depth + left + right - 1 <= kMaxNestingDepth) {
            if (Expr* flattened = flatten_pipeline(binary)) {
                slot = flattened;
                return fold(slot, left + right - 1);
            }
        }
        return fold(slot, std::max(left, right) + 1);
    }

    // What the passes write on the node itself once its children are
    // optimised. ("++" and "--" have no other spelling.)
    void annotate(Expr* node) {
        visit(node,
              Overloaded{
                  [&](RegexLiteral* regex) {
                      if (regex->parts.empty() && on(4))
                          regex->cache_key =
                              m_arena.copy(regex_cache_key(regex->pattern, regex->flags.view()));
                  },
                  [&]<ExprKind K>(ElementsLiteral<K>* literal) {
                      if (on(9))
                          literal->capacity_hint =
                              collection_element_capacity_hint(literal->elements);
                  },
                  [&]<ExprKind K>(EntriesLiteral<K>* literal) {
                      if (on(9))
                          literal->capacity_hint =
                              std::min<uint64_t>(literal->entries.size(), kMaxCapacityHint);
                  },
                  [&](Unary* unary) {
                      if (on(7))
                          unary->op_text = canonical(unary->op_text, canonical_unary_spelling);
                  },
                  [&](Assignment* assignment) {
                      if (on(7))
                          assignment->op_text =
                              canonical(assignment->op_text, canonical_assign_spelling);
                  },
                  [](Expr*) {},
              });
    }

    // Pass 1 on an optimised expression of the given height.
    uint32_t fold(Expr*& slot, uint32_t height) {
        if (!on(1))
            return height;
        if (Expr* folded = fold_expression(m_arena, slot, m_largest_text)) {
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
    size_t m_largest_text;
};

} // namespace

void optimize_program(Program& program, const OptimizationOptions& options, size_t largest_text) {
    if (!options.enables_any())
        return;
    Optimizer(program.arena, options, largest_text).program(program);
    if (options.enables(1)) {
        propagate_constants(program.arena, program, largest_text);
        Optimizer(program.arena, options.without(2).without(3), largest_text).program(program);
    }
    if (options.enables(5))
        annotate_binding_depths(program);
}

} // namespace tevo::optimizer
