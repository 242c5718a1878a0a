#pragma once

// What native library modules keep per runtime (open sockets, database
// connections, loaded C libraries, read positions): one slot per state
// type, made at the module's first use and dropped with the runtime, the
// newest first. A state type that declares `static constexpr bool kPerRun
// = true` is dropped again when a new top-level run starts.

#include <memory>
#include <vector>

namespace tevo::stdlib {

class LibraryStates {
public:
    LibraryStates() = default;
    LibraryStates(const LibraryStates&) = delete;
    LibraryStates& operator=(const LibraryStates&) = delete;
    ~LibraryStates() {
        drop_if([](const Slot&) { return true; });
    }

    // The runtime's State, made (value-initialised) at first use. The
    // shared form is for holders that may outlive the runtime.
    template <typename State>
    std::shared_ptr<State> shared() {
        for (const Slot& slot : m_slots)
            if (slot.key == key_of<State>())
                return std::static_pointer_cast<State>(slot.state);
        auto made = std::make_shared<State>();
        m_slots.push_back({key_of<State>(), per_run<State>(), made});
        return made;
    }
    // Without a holder, the state is found without touching its count.
    template <typename State>
    State& get() {
        if (State* found = find<State>())
            return *found;
        return *shared<State>();
    }

    // The runtime's State, or null while nothing has made it.
    template <typename State>
    State* find() const {
        for (const Slot& slot : m_slots)
            if (slot.key == key_of<State>())
                return static_cast<State*>(slot.state.get());
        return nullptr;
    }

    // A new top-level run starts: the per-run states go.
    void start_run() {
        drop_if([](const Slot& slot) { return slot.per_run; });
    }

private:
    struct Slot {
        const void* key;
        bool per_run;
        std::shared_ptr<void> state;
    };

    template <typename State>
    static const void* key_of() {
        static constexpr char key = 0;
        return &key;
    }
    template <typename State>
    static constexpr bool per_run() {
        if constexpr (requires { State::kPerRun; })
            return State::kPerRun;
        else
            return false;
    }

    // Newest first, and out of the table before its destructor runs, so a
    // state that asks for another while it goes finds the table sound.
    template <typename Pred>
    void drop_if(Pred pred) {
        for (size_t index = m_slots.size(); index-- > 0;) {
            if (index >= m_slots.size() || !pred(m_slots[index]))
                continue;
            std::shared_ptr<void> going = std::move(m_slots[index].state);
            m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(index));
            going.reset();
        }
    }

    std::vector<Slot> m_slots;
};

} // namespace tevo::stdlib
