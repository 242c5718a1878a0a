/*
 * Creates Runtime handles around a shared RuntimeInner and gives the host access to that state.
 * Creation fills in the policy, module roots and compile options before a handle exists; the
 * setters later change the same state, so other handles on it see the change. Capability checks
 * combine a fixed refusal, the policy's set and the properties set in open dynamic scopes.
 */
#include "runtime/runtime.h"

#include "runtime/runtime_inner.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace tevo {

// For callers that cannot handle a failure: any error from try_with_library ends the process, and
// the error's own text is not printed.
Runtime Runtime::with_library(const NativeLibrary& library,
                              std::vector<std::filesystem::path> module_roots, RuntimePolicy policy,
                              CancelRequest worker_cancel) {
    Result<Runtime> made = try_with_library(library, std::move(module_roots), std::move(policy),
                                            std::move(worker_cancel));
    if (made.is_error()) {
        std::fputs("tevo-core async executor should initialize\n", stderr);
        std::abort();
    }
    return made.release_value();
}

Result<Runtime> Runtime::try_with_library(const NativeLibrary& library,
                                          std::vector<std::filesystem::path> module_roots,
                                          RuntimePolicy policy, CancelRequest worker_cancel) {
    auto inner = std::make_shared<RuntimeInner>(library);
    // Checked before anything else is filled in, so no handle is ever returned on a state whose
    // executor failed to set up its bell. Zero means no error.
    if (int error = inner->tasks.executor.bell()->error())
        return TevoCoreError::runtime(os_error_text(error));
    inner->module_roots = std::move(module_roots);
    inner->policy = std::move(policy);
    inner->compile_options.optimization = OptimizationOptions::for_level(2);
    // Read from the stored policy, because the parameter has been moved from by now.
    inner->compile_options.largest_text = inner->policy.largest_text;
    inner->compile_options.validate = true;
    inner->compile_options.infer = true;
    inner->lowered_bodies.enabled = lowered::enabled_by_default();
    inner->tasks.worker_cancel = std::move(worker_cancel);
    return Runtime(std::move(inner));
}

Runtime::Runtime(std::shared_ptr<RuntimeInner> inner) : ModuleRuntime(std::move(inner)) {}

// The pointer has an empty owner and a use count of zero, so the RuntimeInner must outlive this
// handle and every copy of it.
Runtime Runtime::unowned(RuntimeInner& inner) {
    // Shares no ownership: the handle only points at the runtime.
    return Runtime(std::shared_ptr<RuntimeInner>(std::shared_ptr<void>(), &inner));
}

Runtime Runtime::unowned_handle() const {
    return unowned(inner());
}

// With no environment on the stack there is no caller, and the result is an empty EnvRef.
// Otherwise the last entry is the innermost one, and scope_of turns it into a scope.
EnvRef Runtime::innermost_caller_scope() const {
    return inner().current_envs.empty()
               ? EnvRef()
               : lowered::scope_of(inner().lowered_bodies, inner().current_envs.back());
}

// Replaces all options at once, including the largest_text taken from the policy at creation; a
// caller that wants to keep that value must carry it over.
void Runtime::set_compile_options(CompileOptions options) {
    inner().compile_options = std::move(options);
}
const RuntimePolicy& Runtime::policy() const {
    return inner().policy;
}
void Runtime::set_echo_output(bool echo) {
    inner().echo_output = echo;
}
void Runtime::set_keep_output(bool keep) {
    inner().keep_output = keep;
}
void Runtime::set_fast_path(bool enabled) {
    inner().lowered_bodies.enabled = enabled;
}
bool Runtime::fast_path() const {
    return inner().lowered_bodies.enabled;
}
bool Runtime::runs_lowered(const Value& callable) {
    return lowered::runs_lowered(*this, callable);
}
bool Runtime::top_level_statement_lowered() const {
    return inner().lowered_bodies.top_level_statement_lowered;
}
// Refers to the live output, which the next script run clears when it starts. Copy it to keep it
// longer.
const ExecutionOutput& Runtime::output() const {
    return inner().output;
}

bool Runtime::is_denied(Capability capability) {
    // Refused whatever the policy and the properties say; neither can grant it.
    if (capability == Capability::js)
        return true;
    std::string_view name = capability_name(capability);
    const auto& denied = inner().policy.denied_capabilities;
    if (!denied.empty() && denied.count(std::string(name)))
        return true;
    // Asked at every call of a guarded operation, while hardly any run sets
    // a property: the property's name is only made when one is set. A
    // denial set in any open dynamic scope holds, whatever inner scopes set
    // under the same name.
    if (inner().special_props.empty())
        return false;
    // If the capability's name is "net", the property looked up is "deny_net".
    return inner().special_props.holds_true(fmt::format("deny_{}", name));
}

// Hands out the owning pointer itself, so a caller can fill or replace it. It may be null, which
// the reset before each run allows for.
std::unique_ptr<LibraryStateTable>& Runtime::library_states() {
    return inner().library_states;
}

Result<void> Runtime::assert_capability(Capability capability, std::string_view message) {
    if (is_denied(capability))
        return TevoCoreError::runtime(std::string(message));
    return {};
}

// Warns only when the debug level is above zero and a task is being polled. The operation itself
// is not refused: an error from here means that the warning could not be written.
Result<void> Runtime::warn_blocking_operation(std::string_view operation) {
    if (debug_level() == 0 || inner().tasks.polling_stack.empty())
        return {};
    return emit_stderr(
        fmt::format("BlockingOperation: {} called while polling async task\n", operation));
}

} // namespace tevo
