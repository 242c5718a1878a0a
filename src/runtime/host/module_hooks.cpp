/*
 * Answers the module loader's questions and prepares the scope of each module through the runtime.
 */
#include "runtime/host/module_hooks.h"

#include "runtime/runtime_inner.h"

namespace tevo {

bool RuntimeModuleHooks::is_denied(Capability capability) {
    return Runtime::unowned(m_inner).is_denied(capability);
}

Result<void> RuntimeModuleHooks::emit_semantic_warnings(const ast::Program& program) {
    return Runtime::unowned(m_inner).emit_semantic_warnings(program);
}

void RuntimeModuleHooks::start_module_scope(const EnvRef& scope, std::string_view source_file) {
    Runtime runtime = Runtime::unowned(m_inner);
    // Installing the built-ins leaves the file constant out, so the next call must follow to bind
    // it; `true` makes a relative module path absolute.
    runtime.install_builtins(scope);
    runtime.define_file_const(scope, source_file, true);
}

} // namespace tevo
