// Proc.onsignal and Proc.kill: callbacks kept by signal name and run inside
// the interpreter. Only a kill aimed at another process sends a signal.

#include "common/white_space.h"
#include "runtime/stdlib/proc/entries.h"
#include "runtime/stdlib/proc/run_spec.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/integer_view.h"

#include <absl/container/flat_hash_map.h>
#include <csignal>
#include <unistd.h>

namespace tevo::stdlib::proc {

namespace {

// The callbacks by signal name, in registration order, for the runtime's
// life.
struct SignalCallbacks {
    absl::flat_hash_map<std::string, std::vector<Value>> by_name;
};

struct SignalName {
    std::string_view name;
    int number;
};

constexpr SignalName kSignals[] = {
    {"HUP", SIGHUP},       {"INT", SIGINT},     {"QUIT", SIGQUIT}, {"ILL", SIGILL},
    {"TRAP", SIGTRAP},     {"ABRT", SIGABRT},   {"IOT", SIGIOT},   {"BUS", SIGBUS},
    {"FPE", SIGFPE},       {"KILL", SIGKILL},   {"USR1", SIGUSR1}, {"SEGV", SIGSEGV},
    {"USR2", SIGUSR2},     {"PIPE", SIGPIPE},   {"ALRM", SIGALRM}, {"TERM", SIGTERM},
    {"STKFLT", SIGSTKFLT}, {"CHLD", SIGCHLD},   {"CLD", SIGCHLD},  {"CONT", SIGCONT},
    {"STOP", SIGSTOP},     {"TSTP", SIGTSTP},   {"TTIN", SIGTTIN}, {"TTOU", SIGTTOU},
    {"URG", SIGURG},       {"XCPU", SIGXCPU},   {"XFSZ", SIGXFSZ}, {"VTALRM", SIGVTALRM},
    {"PROF", SIGPROF},     {"WINCH", SIGWINCH}, {"IO", SIGIO},     {"POLL", SIGPOLL},
    {"PWR", SIGPWR},       {"SYS", SIGSYS},
};

std::optional<int> signal_number(std::string_view name) {
    for (const SignalName& signal : kSignals)
        if (signal.name == name)
            return signal.number;
    return std::nullopt;
}

// Blanks trimmed, a leading "SIG" or "sig" dropped, ASCII letters in upper
// case: " sigint ", "SIGINT", "int" and "INT" all give "INT".
std::string normalize_signal_name(const Value& value) {
    std::string text = render_string(value);
    std::string name(trim_white_space(text));
    if (name.size() >= 3 && (name.starts_with("SIG") || name.starts_with("sig")))
        name.erase(0, 3);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// A pid other than ours gets the signal itself; our own, and no pid, only
// the callbacks. 1 only when the system took the signal.
bool deliver(const std::string& name, const Value& pid_value) {
    if (!pid_value.is_number())
        return false;
    int64_t pid = runtime::int64_view(pid_value.as_number());
    if (pid < 1 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (pid == getpid())
        return true;
    std::optional<int> number = signal_number(name);
    return number && ::kill(static_cast<pid_t>(pid), *number) == 0;
}

} // namespace

Result<Value> proc_onsignal(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.size() != 2)
        return TevoCoreError::runtime("Proc.onsignal() expects a signal name and callback");
    auto& registry = call.runtime.library_states().get<SignalCallbacks>().by_name;
    registry[normalize_signal_name(arguments[0])].push_back(arguments[1]);
    return Value::number(1);
}

Result<Value> proc_kill(NativeCall& call) {
    Positional& arguments = call.positional();
    if (arguments.empty() || arguments.size() > 2)
        return TevoCoreError::runtime("Proc.kill() expects a signal name and optional pid");
    if (arguments.size() == 2)
        TRY(require_proc_capability(call));
    std::string name = normalize_signal_name(arguments[0]);
    // A copy: callbacks may register or kill in their turn.
    std::vector<Value> callbacks;
    auto& registry = call.runtime.library_states().get<SignalCallbacks>().by_name;
    if (auto found = registry.find(name); found != registry.end())
        callbacks = found->second;
    for (Value& callback : callbacks)
        TRY(call.runtime.call_value(std::move(callback), CallArguments{}));
    if (arguments.size() == 1)
        return Value::number(1);
    return Value::number(deliver(name, arguments[1]) ? 1 : 0);
}

} // namespace tevo::stdlib::proc
