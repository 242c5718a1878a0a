// This interpreter process: its id, its end, and sleeping.

#include "common/system_wait.h"
#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/launch.h"
#include "runtime/stdlib/proc/run_spec.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <thread>
#include <unistd.h>

namespace tevo::stdlib::proc {

namespace {

// A whole decimal number with an optional sign, within 32 bits; else 0.
int exit_status_of_text(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return 0;
    }
    int status = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return status;
}

Result<int> exit_status(const Positional& arguments) {
    if (arguments.empty())
        return 0;
    const Value& code = arguments[0];
    switch (code.kind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return code.as_boolean() ? 1 : 0;
    case Kind::Number: {
        double number = code.as_number();
        if (std::isnan(number))
            return 0;
        return static_cast<int>(std::clamp(number, -2147483648.0, 2147483647.0));
    }
    case Kind::String: return exit_status_of_text(code.text());
    default:
        return TevoCoreError::runtime(
            exception_text(ExceptionClass::Type,
                           fmt::format("Proc.exit expects Number, got {}", code.type_name())));
    }
}

double sleep_seconds(const Positional& arguments) {
    if (arguments.empty())
        return 0;
    return seconds_of(arguments[0]).value_or(0);
}

} // namespace

Result<Value> proc_pid(NativeCall&) {
    return Value::number(static_cast<double>(getpid()));
}

// Ends the process where it stands: what the script printed is out
// already, and no destructor runs while other threads may still work.
// What the end of a run gives back without running script code (its
// temporaries) goes first; children still running are killed rather than
// left behind.
Result<Value> proc_exit(NativeCall& call) {
    int status = TRY(exit_status(call.positional()));
    call.runtime.run_all_release_work();
    kill_all_children();
    _exit(status);
}

Result<Value> sleep(NativeCall& call) {
    TRY(call.runtime.warn_blocking_operation("std/proc sleep"));
    double seconds = sleep_seconds(call.positional());
    if (std::isfinite(seconds) && seconds > 0)
        std::this_thread::sleep_for(system_wait::positive<std::chrono::nanoseconds>(seconds));
    return Value();
}

Result<Value> sleep_async(NativeCall& call) {
    return call.runtime.task_sleep(sleep_seconds(call.positional()));
}

} // namespace tevo::stdlib::proc
