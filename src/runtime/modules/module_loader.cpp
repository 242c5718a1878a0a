// Loading a module by import path: the path check, the capability gates
// and denied modules, the cache, cycle detection, the native registry, and
// module files under the search roots.

#include "common/stack.h"
#include "passes/pipeline.h"
#include "runtime/eval/current_program.h"
#include "runtime/eval/native_library.h"
#include "runtime/modules/module_runtime.h"
#include "runtime/platform/read_text_file.h"

#include <fmt/format.h>
#include <system_error>

namespace tevo {

namespace {

// Compares whole segments, so "a..b/c" passes. For "a/../b" the slashes are at 1 and 4: the first
// segment is "a", the next starts at 2 and is "..", which gives true.
bool has_parent_segment(std::string_view path) {
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        start = slash + 1;
    }
}

bool entry_exists(const std::filesystem::path& candidate) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as present and fails later
    // when it is read, rather than letting the search move on to another root. A query that fails
    // counts as absent.
    return std::filesystem::symlink_status(candidate, ignored).type() !=
               std::filesystem::file_type::not_found &&
           !ignored;
}

// The first "tvm", else "tvx", file of the path under the roots in order.
std::optional<std::filesystem::path>
find_module_file(const std::vector<std::filesystem::path>& roots, std::string_view path) {
    // Root order outranks extension order: a ".tvx" file in the first root is taken before a
    // ".tvm" file in the second.
    for (const std::filesystem::path& root : roots) {
        for (const char* extension : {".tvm", ".tvx"}) {
            // The extension is appended to the text, not substituted, so the path "a.b" looks for
            // "a.b.tvm".
            std::filesystem::path candidate = root / (std::string(path) + extension);
            if (entry_exists(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

Result<ExportTable> ModuleRuntime::load_module_exports(std::string_view path) {
    if (has_parent_segment(path))
        return TevoCoreError::runtime("import module path cannot contain '..' segments");
    ModuleState& state = module_state();
    // Asked before the cache, because denials can change while a script runs: a module that is
    // already loaded can still be hidden. The answer is the same error as for a module that does
    // not exist.
    if (native_library().hides_module(
            path, [&](Capability capability) { return state.module_hooks.is_denied(capability); }))
        return module_not_found(path);
    ModuleCache& modules = state.modules;
    std::string key(path);
    if (state.policy.denied_modules.count(key))
        return TevoCoreError::runtime(fmt::format("module '{}' is denied by runtime policy", path));
    if (auto cached = modules.records.find(key); cached != modules.records.end())
        return cached->second.exports;
    // A path is in this set only while its file is being loaded. If "a" imports "b" and "b"
    // imports "a", the second request for "a" finds it here instead of recursing without end.
    if (modules.loading.contains(key))
        return TevoCoreError::thrown("circular module loading detected");
    if (path == "std/gui/objects" && state.module_hooks.is_denied(Capability::gui))
        return TevoCoreError::thrown("std/gui/objects is denied by runtime policy");
    // Native modules are tried before the search roots, so one of them wins over a module file
    // with the same path. The cache takes a copy, and the local table then moves to the caller.
    if (std::optional<ExportTable> native = native_library().load_module(path)) {
        modules.records.emplace(key, ModuleRecord{*native});
        return std::move(*native);
    }
    modules.loading.insert(key);
    // The result is kept rather than passed through TRY, so that the path leaves the set after a
    // failure too. Otherwise a second attempt would be reported as a circular import.
    Result<ExportTable> loaded = load_module_file(path);
    modules.loading.erase(key);
    return loaded;
}

Result<ExportTable> ModuleRuntime::load_module_file(std::string_view path) {
    ModuleState& state = module_state();
    std::optional<std::filesystem::path> file = find_module_file(state.module_roots, path);
    if (!file)
        return module_not_found(path);
    // Imports nest: a module's statements can load further modules on the same stack. Checking
    // before the parse turns a chain that is too deep into an error.
    if (stack_lacks_room(kCompileStackBytes))
        return TevoCoreError::stack_exhausted();
    std::string source = TRY(read_text_file(*file));
    std::string source_file = file->string();
    ProgramRef program = TRY(
        parse_program_with_compile_options_and_source_file(source, compile_options(), source_file));
    TRY(state.module_hooks.emit_semantic_warnings(*program));

    EnvRef scope = Environment::make({});
    state.module_hooks.start_module_scope(scope, source_file);
    // The scope stays with the runtime even when the module fails: what its
    // top level made may have escaped.
    state.modules.scopes.push_back(scope);
    ControlFlow outcome = ControlFlow::normal();
    {
        // The block limits the guard's lifetime to the module's statements; an early exit through
        // TRY ends it as well.
        CurrentProgramScope running(*this, program);
        outcome = TRY(eval_statements(program->statements, scope));
    }
    // By now the statements have run and their effects remain. An error here or above leaves no
    // record in the cache, so the next import of this path runs the file again.
    switch (outcome.kind) {
    case ControlFlow::Kind::Normal: break;
    case ControlFlow::Kind::Return:
        return TevoCoreError::runtime(fmt::format("module '{}' returned from top level", path));
    case ControlFlow::Kind::Continue:
    case ControlFlow::Kind::Break:
        return TevoCoreError::runtime(
            fmt::format("module '{}' used loop control at top level", path));
    }
    // The program is needed because a mutable binding is exported as an alias, whose identifier
    // node is made in the program's arena and which keeps both program and scope alive.
    ExportTable exports = scope->export_public_aliases(program);
    // The cache and the caller get separate tables, but the aliases in both refer to the same
    // module variables.
    state.modules.records.emplace(std::string(path), ModuleRecord{exports});
    return exports;
}

TevoCoreError module_not_found(std::string_view path) {
    return TevoCoreError::runtime(fmt::format("module '{}' not found", path));
}

} // namespace tevo
