// The counts behind TEVO_LOWERING_REPORT, shared by every runtime of the
// process (workers lower bodies on their own threads).

#include "runtime/eval/lowered/lowering_report.h"

#include "front/ast.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>
#include <vector>

namespace tevo::lowered::report {

namespace {

// Tallies reasons in one process-wide table and writes them to standard error at exit. The first
// call of enabled() reads the environment and, if the report is wanted, registers the printer.
// describe() turns a syntax node into text for a reason, and count() adds one under the reason it
// is given. Counting and printing take the same lock. count() does not consult enabled(), so
// counts made without that call are kept but not printed.
struct Counts {
    std::mutex lock;
    absl::flat_hash_map<std::string, uint64_t> by_reason;
};

// Never destroyed: the report is printed from an exit handler, and threads
// may still count while the process ends.
Counts& counts() {
    static Counts* all = new Counts;
    return *all;
}

void print_report() {
    Counts& all = counts();
    std::lock_guard hold(all.lock);
    // Copied out because a hash map has no order of its own and cannot be sorted in place.
    std::vector<std::pair<std::string, uint64_t>> rows(all.by_reason.begin(), all.by_reason.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // Equal counts fall back to the reason's text, so the order does not vary between runs:
        // slice 9, index 5, call 5 prints as slice, call, index.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string text = "lowering report:\n";
    for (const auto& [reason, number] : rows)
        text += fmt::format("{:>8}  {}\n", number, reason);
    std::fputs(text.c_str(), stderr);
}

// Indexed by the numeric value of ExprKind, so the entries must keep the enum's order.
constexpr std::string_view kExprKinds[] = {
    "name",           "number",         "string",
    "binary string",  "regex",          "boolean",
    "null",           "array literal",  "set literal",
    "bag literal",    "dict literal",   "pair list",
    "template",       "unary",          "binary",
    "ternary",        "defined-or",     "assignment",
    "call",           "member read",    "dynamic member call",
    "index",          "slice",          "dict access",
    "postfix update", "lambda",         "function expression",
    "let expression", "try expression", "do block",
    "await",          "spawn",          "super call",
};
// Catches a kind added before SuperCall without a name here, but not two names swapped.
static_assert(std::size(kExprKinds) == static_cast<size_t>(ast::ExprKind::SuperCall) + 1);

constexpr std::string_view kStmtKinds[] = {
    "block",
    "let",
    "unpacking let",
    "function declaration",
    "class declaration",
    "trait declaration",
    "import",
    "if",
    "while",
    "for",
    "switch",
    "try",
    "return",
    "loop control",
    "throw",
    "die",
    "postfix conditional",
    "keyword statement",
    "expression statement",
};
static_assert(std::size(kStmtKinds) == static_cast<size_t>(ast::StmtKind::ExpressionStatement) + 1);

} // namespace

bool enabled() {
    // A static local is initialized once even when threads race here, so the exit handler is
    // registered once.
    static const bool on = [] {
        const char* setting = std::getenv("TEVO_LOWERING_REPORT");
        // Unset and empty both mean off; any other value, even 0, turns the report on.
        if (!setting || !*setting)
            return false;
        std::atexit(print_report);
        return true;
    }();
    return on;
}

void count(std::string_view reason) {
    Counts& all = counts();
    std::lock_guard hold(all.lock);
    // A new reason starts at zero, so its first count gives 1.
    ++all.by_reason[std::string(reason)];
}

std::string describe(const ast::Expr* node) {
    std::string text(kExprKinds[static_cast<size_t>(node->kind)]);
    Symbol spelling;
    if (ast::is<ast::Unary>(node))
        spelling = ast::as<ast::Unary>(node)->op_text;
    else if (ast::is<ast::Binary>(node))
        spelling = ast::as<ast::Binary>(node)->op_text;
    else if (ast::is<ast::Assignment>(node))
        spelling = ast::as<ast::Assignment>(node)->op_text;
    // A binary node whose op_text is + gives: binary '+'.
    if (!spelling.view().empty())
        text += fmt::format(" '{}'", spelling.view());
    return text;
}

std::string describe(const ast::Stmt* node) {
    return std::string(kStmtKinds[static_cast<size_t>(node->kind)]);
}

} // namespace tevo::lowered::report
