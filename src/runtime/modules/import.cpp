// The import statement: its condition, loading, and binding the exports in
// the importing scope.

#include "runtime/eval/imports.h"
#include "runtime/modules/module_runtime.h"

namespace tevo {

using namespace ast;

namespace {

// True when the condition keeps the import from running; an import without a condition is not
// skipped. The keyword decides which truth value lets the statement run, so truthy alone is not
// the answer. An error in the test is passed on, even for an import in try mode.
Result<bool> import_skipped(ModuleRuntime& runtime, const PostfixCondition* condition,
                            const EnvRef& scope) {
    if (!condition)
        return false;
    Value test = TRY(runtime.eval_expression(condition->test, scope));
    bool truthy = TRY(runtime.value_is_truthy(test));
    return !condition_lets_run(condition->keyword, truthy);
}

} // namespace

Result<void> ModuleRuntime::eval_import(const ImportDeclaration* declaration, const EnvRef& scope) {
    if (TRY(import_skipped(*this, declaration->condition, scope))) {
        bind_null_imports(declaration, scope);
        return {};
    }
    std::string_view path = declaration->source.view();
    Result<ExportTable> loaded = load_module_exports(path);
    if (loaded.is_error()) {
        // Try mode covers every load error, not just a missing module: a syntax error or an
        // exception from the module's top level also ends with the listed names bound to empty
        // values.
        if (!declaration->try_mode)
            return loaded.release_error();
        bind_null_imports(declaration, scope);
        return {};
    }
    const ExportTable& exports = loaded.value();
    if (declaration->import_all) {
        // A single leading underscore marks a module's private names.
        for (const auto& [name, value] : exports)
            if (!name.starts_with("_"))
                scope->define_with_storage(Symbol::intern(name), value, true, false);
        return {};
    }
    return bind_listed_imports(*declaration, exports,
                               [&](uint32_t, Symbol local, const Value& value) {
                                   scope->define_with_storage(local, value, true, false);
                               });
}

void ModuleRuntime::bind_null_imports(const ImportDeclaration* declaration, const EnvRef& scope) {
    // The names of an import-all come from the export table, and here there is none, so nothing
    // can be bound.
    if (declaration->import_all)
        return;
    for (const ImportSpecifier& specifier : declaration->specifiers)
        scope->define_with_storage(specifier.local, Value(), false, false);
}

} // namespace tevo
