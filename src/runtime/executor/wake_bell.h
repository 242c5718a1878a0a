#pragma once

// An executor's wake-up, which other threads may hold: a ring from any
// thread makes the executor look up, and the drivers that wait for the
// bell step. It lives while anyone holds it, so a ring after its executor
// has gone reaches nobody and harms nothing.

#include <memory>

namespace tevo {

class WakeBell {
public:
    // A bell whose descriptor cannot be made (the process has none left)
    // never rings: see error().
    WakeBell();
    ~WakeBell();
    WakeBell(const WakeBell&) = delete;
    WakeBell& operator=(const WakeBell&) = delete;

    // The operating-system error that kept the descriptor from being made;
    // 0 for a bell that works.
    int error() const { return m_error; }

    void ring() const;
    // Forgets the rings so far; the executor does it before it steps the
    // drivers they were for.
    void silence() const;
    // Readable while a ring is pending.
    int fd() const { return m_fd; }

private:
    int m_fd;
    int m_error = 0;
};

using WakeBellRef = std::shared_ptr<WakeBell>;

} // namespace tevo
