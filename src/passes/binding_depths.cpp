/*
 * Writes a scope distance into the program's identifiers by listening to the name resolver, which
 * does the walking and reports an identifier with its resolution, if any.
 */
#include "passes/binding_depths.h"

#include "passes/scope_resolver.h"

namespace tevo::optimizer {

namespace {

class DepthAnnotator : public passes::ScopeListener {
public:
    void identifier(ast::Identifier& identifier, std::optional<passes::Resolution> where) override {
        if (where)
            identifier.binding_depth = where->hops;
        else
            identifier.binding_depth.reset();
    }
};

} // namespace

void annotate_binding_depths(ast::Program& program) {
    DepthAnnotator annotator;
    passes::resolve_names(program, annotator);
}

} // namespace tevo::optimizer
