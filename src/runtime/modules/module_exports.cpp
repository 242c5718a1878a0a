// What a module file exports: its own bindings, mutable ones as live
// aliases of the module variable.

#include "front/ast.h"
#include "runtime/value/function.h"

namespace tevo {

ExportTable Environment::export_public_aliases(const std::shared_ptr<ast::Program>& program) {
    ExportTable exports;
    exports.reserve(m_bindings.size());
    for (const Binding& binding : m_bindings) {
        std::string_view name = binding.name.view();
        if (name.starts_with("__"))
            continue;
        // A name this module imported is passed on as the alias it is, not
        // wrapped again: a chain of modules passing one name along is then
        // read in one step rather than one per module. Writes reach the same
        // variable either way, and nothing rebinds a finished module's names.
        if (!binding.is_mutable || binding.value.is(Kind::AliasRef)) {
            exports.insert_or_assign(std::string(name), binding.value);
            continue;
        }
        auto* identifier = program->arena.make<ast::Identifier>();
        identifier->name = binding.name;
        auto target = Ref<LvalueRef>::make();
        target->form = LvalueRef::Form::Expression;
        target->expression = identifier;
        target->program = program;
        target->scope = EnvRef::retained(this);
        exports.insert_or_assign(std::string(name), Value::from(Kind::AliasRef, std::move(target)));
    }
    return exports;
}

} // namespace tevo
