#pragma once

// The process environment behind one reader-writer lock. The C library's
// environment functions are not safe while another thread writes it, and
// every interpreter thread, the runner and the library modules share it, so
// every read and write anywhere goes through here: reads together, each
// write alone.

#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::process_environment {

// Held around a call that reads the environment behind the scenes (a
// library's getenv, tzset, localtime).
class ReadGuard {
public:
    ReadGuard();

private:
    std::shared_lock<std::shared_mutex> m_lock;
};

// A name the system can hold: not empty, without "=" and NUL.
bool is_valid_name(std::string_view name);

// The variable's value; none when it is unset or the name is not valid.
std::optional<std::string> get(std::string_view name);

// False, changing nothing, for a name that is not valid or a value with a
// NUL byte.
bool set(std::string_view name, std::string_view value);

// False for a name that is not valid; removing an unset variable is fine.
bool remove(std::string_view name);

// Every "NAME=value" entry, copied at one instant.
std::vector<std::string> entries();

} // namespace tevo::process_environment
