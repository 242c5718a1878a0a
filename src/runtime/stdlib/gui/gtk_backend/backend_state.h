#pragma once

// What the backend keeps per thread: which toolkit object stands for which
// widget object, the waits on windows, and the echo flag. A widget object
// is known by its identity (the address of its record); the toolkit object
// an entry names is alive for as long as the entry exists, since every
// entry goes when GTK destroys the object it watches, and the entry in
// turn keeps the widget object alive, so its key cannot be reused.

#include "runtime/stdlib/gui/gtk_backend/toolkit_types.h"
#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <memory>
#include <vector>

namespace tevo::stdlib::gui::gtk_backend {

using ObjectKey = const void*;

// The identity of a widget object; every value that is not an Object
// shares one key.
ObjectKey object_key(const Value& value);

// Object key -> a live toolkit object.
class Registry {
public:
    void* find(ObjectKey key) const {
        auto found = m_entries.find(key);
        return found == m_entries.end() ? nullptr : found->second;
    }
    template <typename Pointer>
    Pointer* find_as(ObjectKey key) const {
        return static_cast<Pointer*>(find(key));
    }
    void insert(ObjectKey key, void* pointer) { m_entries.insert_or_assign(key, pointer); }
    // Removes the entry and returns what it named (null when none).
    void* take(ObjectKey key);
    // Removes the entry only while it still names `pointer`.
    void forget(ObjectKey key, const void* pointer);
    bool empty() const { return m_entries.empty(); }
    // What the entries name now.
    std::vector<void*> pointers() const;
    // Any one entry's pointer, or null.
    void* any() const { return m_entries.empty() ? nullptr : m_entries.begin()->second; }

private:
    absl::flat_hash_map<ObjectKey, void*> m_entries;
};

// One loop waiting for a window to close or a dialog to answer; `done`
// ends it, `response` is the dialog's answer.
struct Wait {
    bool done = false;
    int response = 0;
};
using SharedWait = std::shared_ptr<Wait>;

struct BackendState {
    // While true, field writes are not pushed to the toolkit: they are the
    // toolkit's own state being read back.
    bool echo = false;
    // How deep the backend is in pushes to the toolkit and the callbacks
    // they cause, one inside another; and whether a listener in that nest
    // ran out of stack, so that nothing more is dispatched until it has
    // unwound.
    int nest_depth = 0;
    bool unwinding = false;
    Registry widgets;
    Registry windows;
    Registry date_entries;
    Registry calendars;
    Registry date_buttons;
    Registry tree_models;
    Registry tree_selections;
    // Dialogs open now, by their wait.
    Registry dialogs;
    // The waits that end when a native window goes, nested ones included.
    absl::flat_hash_map<const Widget*, std::vector<SharedWait>> waits;
    // The tree rows that have their "notify::expanded" connection.
    absl::flat_hash_set<const Object*> bound_rows;
};

BackendState& backend_state();

// One level of the nest: a push to the toolkit or a dispatch from it.
class NestScope {
public:
    NestScope() : m_state(backend_state()) { ++m_state.nest_depth; }
    ~NestScope() {
        if (--m_state.nest_depth == 0)
            m_state.unwinding = false;
    }
    NestScope(const NestScope&) = delete;
    NestScope& operator=(const NestScope&) = delete;

private:
    BackendState& m_state;
};

// Sets the echo flag for a scope, then puts back what it was: on while the
// toolkit's state is read back, off while listeners run, wherever the
// toolkit called from.
class EchoScope {
public:
    explicit EchoScope(bool on) : m_state(backend_state()), m_previous(m_state.echo) {
        m_state.echo = on;
    }
    ~EchoScope() { m_state.echo = m_previous; }
    EchoScope(const EchoScope&) = delete;
    EchoScope& operator=(const EchoScope&) = delete;

private:
    BackendState& m_state;
    bool m_previous;
};

} // namespace tevo::stdlib::gui::gtk_backend
