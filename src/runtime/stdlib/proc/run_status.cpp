// Reading a run result: whether it succeeded, and the one line that says
// how it ended.

#include "common/white_space.h"
#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/run_spec.h"
#include "runtime/value/integer_view.h"

#include <fmt/format.h>

namespace tevo::stdlib::proc {

namespace {

// A missing or Null `error`, or one of white space only, comes out empty, which both callers take
// as no error.
std::string trimmed_error(const Value* result) {
    return std::string(trim_white_space(dict_get_string(result, "error").value_or("")));
}

} // namespace

Result<Value> proc_is_success(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.empty())
        return Value::boolean(false);
    const Value* result = &arguments[0];
    std::optional<double> signal = dict_get_number(result, "signal");
    std::optional<double> exit_code = dict_get_number(result, "exit_code");
    // A missing `signal` counts as 0, but a missing `exit_code` means no success, so an empty Dict
    // or a value that is no Dict gives false.
    bool success =
        (!signal || *signal == 0) && exit_code && *exit_code == 0 && trimmed_error(result).empty();
    return Value::boolean(success);
}

Result<Value> proc_status_text(NativeCall& call) {
    Positional& arguments = call.positional();
    const Value* result = arguments.empty() ? nullptr : &arguments[0];
    std::string error = trimmed_error(result);
    // The text "null" is passed over here, and the signal or exit code is shown instead.
    if (!error.empty() && error != "null")
        return Value::string(fmt::format("error: {}", error));
    std::optional<double> signal = dict_get_number(result, "signal");
    // Asked before the exit code, because a run ended by signal 9 also carries `exit_code` 1 and
    // would otherwise read "exit 1".
    if (signal && !(*signal == 0))
        return Value::string(fmt::format("signal {}", runtime::int64_view(*signal)));
    std::optional<double> exit_code = dict_get_number(result, "exit_code");
    // Without an exit code, or without any argument, the line reads "exit 1".
    return Value::string(fmt::format("exit {}", exit_code ? runtime::int64_view(*exit_code) : 1));
}

} // namespace tevo::stdlib::proc
