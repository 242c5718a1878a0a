/*
 * Adapts RuntimeInner to the ModuleHooks interface, so that importing code can reach the host
 * through a plain reference, which must stay valid as long as the adapter is used.
 */
#pragma once

// The runtime as the modules see it (modules/module_runtime.h).

#include "runtime/modules/module_runtime.h"

namespace tevo {

struct RuntimeInner;

class RuntimeModuleHooks final : public ModuleHooks {
public:
    explicit RuntimeModuleHooks(RuntimeInner& inner) : m_inner(inner) {}
    bool is_denied(Capability capability) override;
    Result<void> emit_semantic_warnings(const ast::Program& program) override;
    void start_module_scope(const EnvRef& scope, std::string_view source_file) override;

private:
    RuntimeInner& m_inner;
};

} // namespace tevo
