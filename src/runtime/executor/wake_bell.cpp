/*
 * An eventfd counter holds the pending rings: each ring adds one, and one successful read takes
 * the whole sum and sets it back to zero.
 */
#include "runtime/executor/wake_bell.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tevo {

WakeBell::WakeBell() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_fd < 0)
        m_error = errno;
}

WakeBell::~WakeBell() {
    if (m_fd >= 0)
        close(m_fd);
}

void WakeBell::ring() const {
    uint64_t one = 1;
    // The result is dropped: when the counter is too full to add to, it is still readable, so the
    // wake-up is not lost.
    [[maybe_unused]] ssize_t written = write(m_fd, &one, sizeof one);
}

void WakeBell::silence() const {
    uint64_t count;
    // After three rings the first read returns the count 3, and the second fails at once because
    // the descriptor is non-blocking, which ends the loop.
    while (read(m_fd, &count, sizeof count) > 0) {
    }
}

} // namespace tevo
