#pragma once

// Where a scope's free names were found further out. An eval'd text runs
// in a scope inside its caller's, so nested evals make a chain of scopes
// as deep as the nesting, and a name the text does not bind would be
// looked for in every one of them. A scope with this cache remembers, per
// name, the scope its search went on to the last time, and a later search
// goes there at once.
//
// What is remembered holds while no scope it passes over gains a binding
// of the name. Such scopes are marked; a binding added to a marked scope
// stamps the name (a marked scope emptied in place, every name) on a
// per-thread clock, and an entry older than its name's stamp is looked
// up again. Values never cross threads, so neither do scopes and entries.

#include "common/symbol.h"

#include <absl/container/flat_hash_map.h>
#include <cstdint>
#include <optional>

namespace tevo {

class Environment;

class FreeNameCache {
public:
    // The scope the search for `name` goes on at: the one that binds it,
    // or one that binds names lazily (which is asked again each time), or
    // null when no scope binds it. Nothing when unknown or outdated.
    std::optional<Environment*> lookup(Symbol name) const;
    void remember(Symbol name, Environment* resume);

private:
    struct Entry {
        Environment* resume;
        uint64_t stamp;
    };
    absl::flat_hash_map<Symbol, Entry> m_entries;
};

// A marked scope gained a binding of `name`.
void note_binding_added(Symbol name);
// A marked scope changed in a way that may concern any name: it lost its
// bindings and its parent while still in use, or began binding names lazily.
void note_every_name_changed();

} // namespace tevo
