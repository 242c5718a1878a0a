// The main program's statements: those that hold a loop through lowered
// nodes, the others on the tree walker, with the statement list's own
// steps between them.

#include "runtime/eval/lowered/main_program.h"

#include "runtime/eval/eval_runtime.h"
#include "runtime/eval/lowered/nodes.h"
#include "runtime/eval/statement_list.h"

#include <algorithm>
#include <optional>

namespace tevo::lowered {

using namespace ast;

namespace {

// Whether the statement runs a loop of its own (not one inside a function
// it declares): only then is lowering it worth its cost, since every
// top-level statement runs once.
bool holds_loop(const ast::Stmt* statement) {
    switch (statement->kind) {
    case StmtKind::WhileStatement:
    case StmtKind::ForStatement: return true;
    case StmtKind::Block: {
        List<ast::Stmt*> statements = as<BlockStatement>(statement)->statements;
        return std::any_of(statements.begin(), statements.end(), holds_loop);
    }
    case StmtKind::IfStatement: {
        auto* conditional = as<IfStatement>(statement);
        return holds_loop(conditional->consequent) ||
               (conditional->alternate && holds_loop(conditional->alternate));
    }
    default: return false;
    }
}

// A lowered statement, the names of its scopes in slots when they fit.
Result<ControlFlow> run_lowered(EvalRuntime& runtime, const TopLevelStatement& lowered,
                                const EnvRef& global) {
    const Stmt& statement = *lowered.statement;
    Value returned;
    if (!lowered.in_slots) {
        Frame frame(global, &returned);
        return frame.control_flow_of(statement.run(statement, runtime, frame));
    }
    HeapSlots slots(lowered.slot_count);
    Frame frame(slots.data(), lowered.returns_to_slots, global, returned);
    return frame.control_flow_of(statement.run(statement, runtime, frame));
}

// Keeps, for the tests that ask, whether the statement running now runs
// lowered; no statement does once the main program is done.
class RunningStatement {
public:
    explicit RunningStatement(EvalRuntime& runtime)
        : m_lowered(runtime.eval_state().lowered_bodies.top_level_statement_lowered) {}
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;
    ~RunningStatement() { m_lowered = false; }
    void set(bool lowered) { m_lowered = lowered; }

private:
    bool& m_lowered;
};

} // namespace

Result<ControlFlow> run_main_program(EvalRuntime& runtime, List<ast::Stmt*> statements,
                                     const EnvRef& global) {
    if (!runtime.eval_state().lowered_bodies.enabled)
        return runtime.eval_statements(statements, global);
    // The nodes of the statements lowered so far, made at the first; they
    // live until the statements are done, as the tree they were lowered
    // from does.
    std::optional<LoweredBody> nodes;
    RunningStatement running(runtime);
    return run_statements(ControlFlowOutcomes(), runtime, statements,
                          [&](const ast::Stmt* statement) -> Result<ControlFlow> {
                              TopLevelStatement lowered;
                              if (holds_loop(statement))
                                  lowered = lower_top_level_statement(
                                      runtime, nodes ? *nodes : nodes.emplace(), statement);
                              running.set(lowered.statement != nullptr);
                              if (lowered.statement)
                                  return run_lowered(runtime, lowered, global);
                              return runtime.eval_statement(statement, global);
                          });
}

} // namespace tevo::lowered
