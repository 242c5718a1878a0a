// Env: the process environment, shared by every interpreter thread and
// inherited by children started later, read and written under the one
// environment lock.

#include "common/process_environment.h"
#include "common/utf8.h"
#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/run_spec.h"

namespace tevo::stdlib::proc {

// An unset variable, one whose value is not UTF-8 and one whose name the
// system cannot hold all read as unset.
Result<Value> env_get(NativeCall& call) {
    TRY(require_proc_capability(call));
    Positional& arguments = call.positional();
    if (arguments.empty())
        return TevoCoreError::runtime("Env.get() expects a variable name");
    std::optional<std::string> value = process_environment::get(render_string(arguments[0]));
    if (value && utf8::is_valid(*value))
        return Value::string(std::move(*value));
    return arguments.size() >= 2 ? arguments[1] : Value();
}

Result<Value> env_set(NativeCall& call) {
    TRY(require_proc_capability(call));
    Positional& arguments = call.positional();
    if (arguments.size() != 2)
        return TevoCoreError::runtime("Env.set() expects a variable name and value");
    std::string name = render_string(arguments[0]);
    std::string value = render_string(arguments[1]);
    if (!process_environment::is_valid_name(name))
        return TevoCoreError::runtime("Env.set() invalid variable name");
    if (value.find('\0') != std::string::npos)
        return TevoCoreError::runtime("Env.set() value contains NUL byte");
    process_environment::set(name, value);
    return Value::string(std::move(value));
}

Result<Value> env_remove(NativeCall& call) {
    TRY(require_proc_capability(call));
    Positional& arguments = call.positional();
    if (arguments.size() != 1)
        return TevoCoreError::runtime("Env.remove() expects a variable name");
    if (!process_environment::remove(render_string(arguments[0])))
        return TevoCoreError::runtime("Env.remove() invalid variable name");
    return Value();
}

} // namespace tevo::stdlib::proc
