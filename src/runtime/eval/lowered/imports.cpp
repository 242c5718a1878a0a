// An import that lists names, in a lowered body: the module's exports
// looked up on every run, as the tree walker looks them up (its checks and
// errors included), and each name bound in its slot, or among its scope's
// cells where closures read it.

#include "runtime/eval/imports.h"

#include "runtime/eval/lowered/nodes.h"
#include "runtime/value/binding_place.h"

namespace tevo::lowered::operations {

Flow import_names(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    const auto& declaration = *as<ast::ImportDeclaration>(node.source);
    ExportTable exports =
        TRY_STEP(frame, runtime.eval_hooks().load_module_exports(declaration.source.view()));
    auto bind = [&](uint32_t place, Symbol local, const Value& value) {
        // Loading a module file runs code, which may have made the scopes
        // from the slots.
        if (!frame.slots) [[unlikely]]
            return frame.scope->define_with_storage(local, value, true, false);
        if (frame.levels[frame.depth - 1].shape->with_cells)
            return frame.bind_in_cells(node.index + place, stored(value));
        frame.bind(node.index + place, stored(value));
    };
    TRY_STEP(frame, bind_listed_imports(declaration, exports, bind));
    return Flow::Normal;
}

} // namespace tevo::lowered::operations
