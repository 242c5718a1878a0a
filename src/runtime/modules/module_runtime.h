#pragma once

// Modules as a layer of their own, above tasks and below the host.
// `ModuleRuntime` is the part of a `Runtime` handle that imports: it finds
// a module by import path (a native one in the library, or a module file
// under the search roots), runs a module file once per runtime and binds
// what an import names; `ModuleState` is the part of the interpreter's
// state that it owns (the search roots and the loaded modules). What it
// needs of the host (which capabilities are denied, the warnings a module
// file's tree gives, the built-ins and `__FILE__` of a module's scope) it
// asks through `ModuleHooks`, an interface it owns and the host implements,
// one virtual call each per import.

#include "common/capability.h"
#include "common/result.h"
#include "front/ast.h"
#include "runtime/modules/module_cache.h"
#include "runtime/tasks/task_runtime.h"
#include "runtime/value/environment.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace tevo {

class ModuleHooks {
public:
    virtual bool is_denied(Capability capability) = 0;
    // The semantic warnings of a module file's tree, told before it runs.
    virtual Result<void> emit_semantic_warnings(const ast::Program& program) = 0;
    // A module file's fresh scope gets the built-ins and `__FILE__`.
    virtual void start_module_scope(const EnvRef& scope, std::string_view source_file) = 0;

protected:
    ~ModuleHooks() = default;
};

// Each layer's state is a base, the lowest first.
struct ModuleState : TaskRuntimeState {
    ModuleState(CleanupHooks& cleanup, ObjectHooks& objects, EvalHooks& evaluation,
                const NativeLibrary& library, collection::ScriptCalls& collections,
                TaskRuntime& whole, ModuleHooks& hooks)
        : TaskRuntimeState(cleanup, objects, evaluation, library, collections, whole),
          module_hooks(hooks) {}

    ModuleHooks& module_hooks;
    std::vector<std::filesystem::path> module_roots;
    // Loaded modules, across script runs.
    ModuleCache modules;
};

class ModuleRuntime : public TaskRuntime {
public:
    // The modules layer's state, for its own implementation.
    ModuleState& module_state() const { return static_cast<ModuleState&>(*m_state); }
    const std::vector<std::filesystem::path>& module_roots() const {
        return module_state().module_roots;
    }

    // The exports of the module at an import path: native or a module file
    // under the search roots, loaded once per runtime.
    Result<ExportTable> load_module_exports(std::string_view path);
    // Runs the module file of an import path and caches its exports.
    Result<ExportTable> load_module_file(std::string_view path);
    Result<void> eval_import(const ast::ImportDeclaration* declaration, const EnvRef& scope);
    void bind_null_imports(const ast::ImportDeclaration* declaration, const EnvRef& scope);

protected:
    explicit ModuleRuntime(std::shared_ptr<ModuleState> state) : TaskRuntime(std::move(state)) {}
};

// "module '{path}' not found", the error of an import no module answers.
TevoCoreError module_not_found(std::string_view path);

} // namespace tevo
