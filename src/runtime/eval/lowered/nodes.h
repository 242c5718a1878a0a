#pragma once

// The nodes of a lowered body. Each holds the operation that runs it and
// the tree node it was lowered from, whose own evaluation the operation
// reproduces step by step (and falls back to where a case is rare).

#include <deque>
#include <vector>

#include "front/ast.h"
#include "runtime/eval/lowered/lowered.h"
#include "runtime/runtime.h"

namespace tevo::lowered {

struct Expr;
struct Stmt;

using ExprOperation = Result<Value> (*)(const Expr& node, Runtime& runtime, const EnvRef& scope);
using StmtOperation = Result<ControlFlow> (*)(const Stmt& node, Runtime& runtime, const EnvRef& scope);

struct Expr {
    ExprOperation run = nullptr;
    const ast::Expr* source = nullptr;
    const Expr* first = nullptr;
    const Expr* second = nullptr;
    const Expr* third = nullptr;
    std::vector<const Expr*> arguments;
    // A local name: the scope `hops` up from the one running, and the
    // position of its binding there.
    Symbol name;
    uint32_t hops = 0;
    uint32_t index = 0;
    // A free name: the position of its binding where it was last found.
    mutable uint32_t found_at = 0;
    double number = 0;
    // The arithmetic of a compound assignment.
    BinaryOp op = BinaryOp::Add;
};

// The statements of a list that runs in one scope.
struct StatementList {
    std::vector<const Stmt*> statements;
};

struct Block {
    StatementList list;
    bool own_scope = false;
};

struct Stmt {
    StmtOperation run = nullptr;
    const ast::Stmt* source = nullptr;
    const Expr* expression = nullptr;
    const Block* block = nullptr;
    const StatementList* list = nullptr;
    const Stmt* alternate = nullptr;
};

class LoweredBody {
public:
    std::deque<Expr> expressions;
    std::deque<Stmt> statements;
    std::deque<Block> blocks;
    std::deque<StatementList> lists;

    // An expression body, or the statements of a block body with the value
    // of a final expression statement apart.
    const Expr* expression = nullptr;
    StatementList top;
    const Expr* final_expression = nullptr;
    // Whether a call passing one positional argument per parameter binds
    // each as it is (no rest, no declared type): lowered call sites then
    // evaluate their arguments straight into the callee's call scope.
    bool binds_arguments_as_given = false;
};

// The statements of a list, as the tree walker runs them: each outcome
// other than normal ends the list, and between two statements a return a
// do-expression left pending is taken and deferred clean-up runs.
Result<ControlFlow> run_list(const StatementList& list, Runtime& runtime, const EnvRef& scope);

// The operations lowering puts into nodes (execution.cpp).
namespace operations {
Result<Value> local(const Expr&, Runtime&, const EnvRef&);
Result<Value> free_name(const Expr&, Runtime&, const EnvRef&);
Result<Value> number(const Expr&, Runtime&, const EnvRef&);
Result<Value> string(const Expr&, Runtime&, const EnvRef&);
Result<Value> boolean(const Expr&, Runtime&, const EnvRef&);
Result<Value> null(const Expr&, Runtime&, const EnvRef&);
Result<Value> arithmetic(const Expr&, Runtime&, const EnvRef&);
Result<Value> numeric_order(const Expr&, Runtime&, const EnvRef&);
Result<Value> equality(const Expr&, Runtime&, const EnvRef&);
Result<Value> ternary(const Expr&, Runtime&, const EnvRef&);
Result<Value> negate(const Expr&, Runtime&, const EnvRef&);
Result<Value> plus(const Expr&, Runtime&, const EnvRef&);
Result<Value> logical_not(const Expr&, Runtime&, const EnvRef&);
Result<Value> index(const Expr&, Runtime&, const EnvRef&);
Result<Value> tree_walked(const Expr&, Runtime&, const EnvRef&);
Result<Value> assign_local(const Expr&, Runtime&, const EnvRef&);
Result<Value> update_local(const Expr&, Runtime&, const EnvRef&);
Result<Value> assign(const Expr&, Runtime&, const EnvRef&);
Result<Value> call(const Expr&, Runtime&, const EnvRef&);

Result<ControlFlow> tree_walked(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> expression(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> declaration(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> block(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> if_else(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> postfix_conditional(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> while_loop(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> range_loop(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> return_value(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> loop_next(const Stmt&, Runtime&, const EnvRef&);
Result<ControlFlow> loop_last(const Stmt&, Runtime&, const EnvRef&);
} // namespace operations

} // namespace tevo::lowered
