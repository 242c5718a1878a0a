#pragma once

// A stack of name scopes in which every lookup, declaration and scope exit
// costs a hash probe, however deep the nesting: each name keeps the stack
// of its own bindings (innermost last), and each scope remembers the names
// it bound so that leaving it pops exactly those. The passes walk trees up
// to the nesting limit deep, so a lookup that visited every enclosing
// scope would make them quadratic.

#include "common/symbol.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <cassert>
#include <cstdint>
#include <vector>

namespace tevo::passes {

template <typename Info>
class ScopeStack {
public:
    struct Binding {
        uint32_t level; // 0 is the outermost scope
        Info info;
    };

    ScopeStack() { push(); }

    // The number of open scopes; the innermost has level depth() - 1.
    uint32_t depth() const { return static_cast<uint32_t>(m_declared.size()); }
    uint32_t innermost_level() const { return depth() - 1; }

    void push() { m_declared.emplace_back(); }

    void pop() {
        assert(!m_declared.empty());
        for (Symbol name : m_declared.back()) {
            auto found = m_bindings.find(name);
            found->second.pop_back();
            if (found->second.empty())
                m_bindings.erase(found);
        }
        m_declared.pop_back();
    }

    // The innermost binding of the name, or nullptr.
    Binding* find(Symbol name) {
        auto found = m_bindings.find(name);
        return found == m_bindings.end() ? nullptr : &found->second.back();
    }

    // The innermost binding of the name that `wanted` accepts, or nullptr.
    template <typename Pred>
    Binding* find_if(Symbol name, Pred&& wanted) {
        auto found = m_bindings.find(name);
        if (found == m_bindings.end())
            return nullptr;
        for (auto binding = found->second.rbegin(); binding != found->second.rend(); ++binding)
            if (wanted(binding->info))
                return &*binding;
        return nullptr;
    }

    // The binding of the name in the innermost scope only, or nullptr.
    Info* find_here(Symbol name) {
        Binding* binding = find(name);
        return binding && binding->level == innermost_level() ? &binding->info : nullptr;
    }

    // Binds the name in the innermost scope, replacing a binding there.
    void set(Symbol name, Info info) {
        if (Info* here = find_here(name)) {
            *here = std::move(info);
            return;
        }
        m_bindings[name].push_back({innermost_level(), std::move(info)});
        m_declared.back().push_back(name);
    }

private:
    absl::flat_hash_map<Symbol, absl::InlinedVector<Binding, 2>> m_bindings;
    std::vector<std::vector<Symbol>> m_declared;
};

// Runs `body` in a new innermost scope and leaves it again afterwards,
// whatever the body returns.
template <typename Info, typename F>
auto with_scope(ScopeStack<Info>& stack, F&& body) {
    stack.push();
    struct Leave {
        ScopeStack<Info>& stack;
        ~Leave() { stack.pop(); }
    } leave{stack};
    return body();
}

} // namespace tevo::passes
