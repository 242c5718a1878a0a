#pragma once

// A stack of its own for one task body, so that an await anywhere inside
// the body, however deep in calls, suspends just that body. Switching is
// asymmetric, like a call: `resume` runs the fiber until it suspends or
// its entry returns, then comes back to the resumer; `suspend`, called on
// the fiber, goes back to whoever resumed it last.

#include <cstddef>
#include <cstdint>

namespace tevo::tasks {

class Fiber {
public:
    using Entry = void (*)(void* argument);

    // Takes a stack from the thread's pool (or maps a new one): 0, or the
    // operating system's error number when no stack can be had.
    int start(Entry entry, void* argument);
    Fiber() = default;
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;
    // Gives the stack back. A fiber is only destroyed when it never
    // started or its entry has returned.
    ~Fiber();

    // Runs the fiber until it suspends or ends.
    void resume();
    // On the fiber: back to the resumer.
    void suspend();

    bool started() const { return m_stack != nullptr; }
    bool finished() const { return m_finished; }
    // The fiber the calling code runs on; null on a thread's own stack.
    static Fiber* current();
    // The stacks this thread keeps for fibers still to start.
    static size_t pooled_stacks();

private:
    friend void fiber_main(Fiber* fiber);
    void arrive();
    [[noreturn]] void leave_for_good();

    struct Stack* m_stack = nullptr;
    Entry m_entry = nullptr;
    void* m_argument = nullptr;
    void* m_sp = nullptr;        // the fiber's saved stack pointer while it is not running
    void* m_caller_sp = nullptr; // the resumer's, while the fiber runs
    uintptr_t m_caller_floor = 0;
    bool m_finished = false;
    Fiber* m_caller_fiber = nullptr;
    // The sanitizer's view of both stacks.
    void* m_fake_stack = nullptr;
    void* m_caller_fake_stack = nullptr;
    const void* m_caller_bottom = nullptr;
    size_t m_caller_size = 0;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's own fiber, and the one that resumed this.
    void* m_tsan_fiber = nullptr;
    void* m_tsan_caller = nullptr;
#endif
};

} // namespace tevo::tasks
