#pragma once

// The scope stack of constant propagation: per scope, the names it binds
// and, for each, the literal the name is known to hold or nothing (a
// binding of unknown value, which hides the constants of outer scopes).
//
// Branches of a program (the two arms of an if, a loop body that may not
// run) are walked against the same stack and then undone: every change
// made after a checkpoint is journaled and rolled back in reverse order,
// so a branch costs what it changes, not a copy of the whole stack.

#include "front/ast.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <cstdint>
#include <vector>

namespace tevo::optimizer {

class ConstantScopes {
public:
    ConstantScopes() { push(); }

    void push();
    void pop();

    // The literal the name holds, or nullptr when it is unknown.
    const ast::Expr* lookup(Symbol name) const;
    // Binds the name in the innermost scope: to a literal, or (nullptr) to
    // an unknown value.
    void set(Symbol name, const ast::Expr* literal);
    // The binding an assignment to the name reaches (the innermost one)
    // no longer holds a known value. This is never undone: a write inside a
    // branch leaves the name unknown after the branch as well.
    void kill(Symbol name);
    // The innermost scope may bind any name (a wildcard import).
    void make_opaque();

    size_t checkpoint();
    void rollback(size_t mark);

private:
    struct Entry {
        uint32_t level;
        const ast::Expr* literal;
    };
    enum class Op : uint8_t { Insert, Replace, Push, Pop, Opaque };
    struct Change {
        Op op;
        Symbol name;
        const ast::Expr* old_literal = nullptr;
        uint32_t popped = 0;     // Pop: how many entries the scope held
        bool was_opaque = false; // Pop: whether the scope was opaque
    };

    uint32_t innermost_level() const { return static_cast<uint32_t>(m_names.size() - 1); }
    void record(Change change) {
        if (m_open_checkpoints > 0)
            m_journal.push_back(change);
    }
    void undo(const Change& change);

    absl::flat_hash_map<Symbol, absl::InlinedVector<Entry, 1>> m_entries;
    std::vector<std::vector<Symbol>> m_names; // per scope, the names it binds, in binding order
    std::vector<uint32_t> m_opaque_levels;    // innermost last
    std::vector<Change> m_journal;
    std::vector<std::pair<Symbol, Entry>> m_popped; // entries of popped scopes, for undo
    int m_open_checkpoints = 0;
};

} // namespace tevo::optimizer
