/*
 * Keeps one stack of entries per name, innermost binding last, so a lookup reads a single entry
 * instead of walking the scopes. A parallel list of the names each scope bound lets a pop remove
 * exactly those entries. While a checkpoint is open, pushes, pops, bindings and opaque marks also
 * go to a journal, which a rollback undoes from its end back to the mark. Each checkpoint must be
 * matched by one rollback, innermost first.
 */
#include "passes/constant_scopes.h"

#include <cassert>

namespace tevo::optimizer {

void ConstantScopes::push() {
    m_names.emplace_back();
    record({Op::Push, {}});
}

void ConstantScopes::pop() {
    assert(m_names.size() > 1);
    // Read before m_names shrinks, since the level is derived from its size.
    uint32_t level = innermost_level();
    std::vector<Symbol> names = std::move(m_names.back());
    m_names.pop_back();
    for (Symbol name : names) {
        auto found = m_entries.find(name);
        // Undoing this pop reads the entries back from m_popped, so each is copied before it
        // leaves its stack.
        if (m_open_checkpoints > 0)
            m_popped.emplace_back(name, found->second.back());
        found->second.pop_back();
        if (found->second.empty())
            m_entries.erase(found);
    }
    Change change{Op::Pop, {}};
    change.popped = static_cast<uint32_t>(names.size());
    // A scope is made opaque only while it is the innermost one.
    change.was_opaque = !m_opaque_levels.empty() && m_opaque_levels.back() == level;
    if (change.was_opaque)
        m_opaque_levels.pop_back();
    record(change);
}

const ast::Expr* ConstantScopes::lookup(Symbol name) const {
    auto found = m_entries.find(name);
    int64_t level =
        found == m_entries.end() ? -1 : static_cast<int64_t>(found->second.back().level);
    // An opaque scope hides bindings of its own level and of those outside it: with scope 1
    // opaque, a name bound at level 0 or 1 is unknown, while one bound at level 2 is still found.
    if (!m_opaque_levels.empty() && static_cast<int64_t>(m_opaque_levels.back()) >= level)
        return nullptr;
    return level < 0 ? nullptr : found->second.back().literal;
}

void ConstantScopes::set(Symbol name, const ast::Expr* literal) {
    auto& entries = m_entries[name];
    // Rebinding in the same scope overwrites the entry, so a name has at most one entry per level;
    // pop removes one entry per listed name and relies on this.
    if (!entries.empty() && entries.back().level == innermost_level()) {
        record({Op::Replace, name, entries.back().literal});
        entries.back().literal = literal;
        return;
    }
    entries.push_back({innermost_level(), literal});
    m_names.back().push_back(name);
    record({Op::Insert, name});
}

void ConstantScopes::kill(Symbol name) {
    auto found = m_entries.find(name);
    if (found != m_entries.end())
        found->second.back().literal = nullptr;
}

void ConstantScopes::make_opaque() {
    if (!m_opaque_levels.empty() && m_opaque_levels.back() == innermost_level())
        return;
    m_opaque_levels.push_back(innermost_level());
    record({Op::Opaque, {}});
}

size_t ConstantScopes::checkpoint() {
    ++m_open_checkpoints;
    return m_journal.size();
}

void ConstantScopes::rollback(size_t mark) {
    while (m_journal.size() > mark) {
        Change change = m_journal.back();
        m_journal.pop_back();
        undo(change);
    }
    --m_open_checkpoints;
}

void ConstantScopes::undo(const Change& change) {
    switch (change.op) {
    case Op::Insert: {
        auto found = m_entries.find(change.name);
        found->second.pop_back();
        if (found->second.empty())
            m_entries.erase(found);
        // Later changes are already undone, so this name is the last one the scope bound.
        m_names.back().pop_back();
        return;
    }
    case Op::Replace: m_entries[change.name].back().literal = change.old_literal; return;
    case Op::Push: m_names.pop_back(); return;
    case Op::Pop: {
        // The scope comes back with its entries, in their binding order.
        m_names.emplace_back();
        uint32_t level = innermost_level();
        size_t first = m_popped.size() - change.popped;
        for (size_t i = first; i < m_popped.size(); ++i) {
            auto& [name, entry] = m_popped[i];
            m_entries[name].push_back({level, entry.literal});
            m_names.back().push_back(name);
        }
        m_popped.resize(first);
        if (change.was_opaque)
            m_opaque_levels.push_back(level);
        return;
    }
    case Op::Opaque: m_opaque_levels.pop_back(); return;
    }
}

} // namespace tevo::optimizer
