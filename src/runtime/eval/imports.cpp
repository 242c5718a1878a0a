/*
 * Looks up each name an import declaration lists in the module's export table and hands the value
 * found to the caller's callback, ending with a runtime error at the first name the table lacks.
 */
#include "runtime/eval/imports.h"

#include <fmt/format.h>

namespace tevo {

Result<void>
bind_listed_imports(const ast::ImportDeclaration& declaration, const ExportTable& exports,
                    FunctionRef<void(uint32_t place, Symbol local, const Value& value)> bind) {
    uint32_t place = 0;
    for (const ast::ImportSpecifier& specifier : declaration.specifiers) {
        std::string_view imported = specifier.imported.view();
        auto found = exports.find(absl::string_view(imported.data(), imported.size()));
        if (found == exports.end())
            return TevoCoreError::runtime(fmt::format("module '{}' does not export '{}'",
                                                      declaration.source.view(), imported));
        // Places count from 0 in list order, so the third specifier gets 2.
        bind(place++, specifier.local, found->second);
    }
    return {};
}

} // namespace tevo
