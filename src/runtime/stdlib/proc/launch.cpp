/*
 * Turns a parsed command into a running child. The environment is built first, so a setting that
 * cannot be stored fails before `spawn_child` is called; only then do the parts, directory and
 * stream modes go to the platform.
 */
#include "runtime/stdlib/proc/launch.h"

#include "common/process_environment.h"

#include <algorithm>

namespace tevo::stdlib::proc {

Result<std::vector<std::string>> child_environment(const ProcOptions& options) {
    std::vector<std::string> environment = process_environment::entries();
    for (const auto& setting : options.env) {
        // Named apart: clang 14 cannot capture a structured binding.
        const auto& name = setting.first;
        const auto& value = setting.second;
        if (!process_environment::is_valid_name(name))
            return TevoCoreError::io(std::string("invalid environment variable name"));
        if (value && value->find('\0') != std::string::npos)
            return TevoCoreError::io(std::string("environment value contains NUL byte"));
        // A named reference: clang 14 cannot capture a structured binding.
        const std::string& key = name;
        // The size test runs first and keeps `entry[key.size()]` in range. The '=' test keeps the
        // key `PATH` from also erasing `PATHEXT=...`. Erasing before appending leaves one entry
        // per set name, and a later setting of the same name wins.
        std::erase_if(environment, [&key](const std::string& entry) {
            return entry.size() > key.size() && entry[key.size()] == '=' && entry.starts_with(key);
        });
        if (value)
            environment.push_back(name + "=" + *value);
    }
    return environment;
}

Result<SpawnedChild> launch(const ProcRunSpec& spec, StreamModes modes) {
    ChildSpec child;
    child.argv = spec.parts;
    child.cwd = spec.cwd;
    child.environment = TRY(child_environment(spec.options));
    child.input = modes.input;
    child.output = modes.output;
    child.errors = modes.errors;
    return spawn_child(child);
}

Stdio piped_if(bool wanted, Stdio other) {
    return wanted ? Stdio::Pipe : other;
}

} // namespace tevo::stdlib::proc
