/*
 * Wraps the C environment calls in one shared mutex, shared for reading and exclusive for writing.
 * Names are checked and copied into terminated strings before the lock is taken, and results are
 * copied out before it is released.
 */
#include "common/process_environment.h"

#include <cstdlib>
#include <mutex>

extern char** environ;

namespace tevo::process_environment {

namespace {

// Never destroyed: threads may still read the environment while the
// process ends.
std::shared_mutex& environment_lock() {
    static auto* lock = new std::shared_mutex;
    return *lock;
}

} // namespace

ReadGuard::ReadGuard() : m_lock(environment_lock()) {}

bool is_valid_name(std::string_view name) {
    // The explicit length 2 keeps the NUL in the search set.
    return !name.empty() &&
           name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

std::optional<std::string> get(std::string_view name) {
    if (!is_valid_name(name))
        return std::nullopt;
    std::string key(name);
    ReadGuard guard;
    const char* value = std::getenv(key.c_str());
    if (!value)
        return std::nullopt;
    // The copy is made while the guard is held, because a later write may invalidate the pointer
    // from getenv.
    return std::string(value);
}

bool set(std::string_view name, std::string_view value) {
    if (!is_valid_name(name) || value.find('\0') != std::string_view::npos)
        return false;
    std::string key(name);
    std::string text(value);
    // Waits for every shared lock, so a thread holding a ReadGuard must not call this.
    std::unique_lock guard(environment_lock());
    return ::setenv(key.c_str(), text.c_str(), 1) == 0;
}

bool remove(std::string_view name) {
    if (!is_valid_name(name))
        return false;
    std::string key(name);
    std::unique_lock guard(environment_lock());
    return ::unsetenv(key.c_str()) == 0;
}

std::vector<std::string> entries() {
    ReadGuard guard;
    std::vector<std::string> copy;
    // The array ends with a null pointer.
    for (char** entry = environ; *entry; ++entry)
        copy.emplace_back(*entry);
    return copy;
}

} // namespace tevo::process_environment
