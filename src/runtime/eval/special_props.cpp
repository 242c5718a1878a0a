// The properties of the dynamic scope (executor/dynamic_scope.h), as the
// evaluator and the library modules read and set them.

#include "runtime/eval/eval_runtime.h"

namespace tevo {

void EvalRuntime::push_special_props_scope() {
    eval_state().special_props.open();
}

void EvalRuntime::pop_special_props_scope() {
    eval_state().special_props.close();
}

Value EvalRuntime::get_special_prop(std::string_view name) const {
    return eval_state().special_props.get(name);
}

Value EvalRuntime::set_special_prop(std::string_view name, Value value) {
    return set_special_prop_at_level(0, name, std::move(value));
}

Value EvalRuntime::get_special_prop_at_level(size_t level, std::string_view name) const {
    return eval_state().special_props.get_at_level(level, name);
}

Value EvalRuntime::set_special_prop_at_level(size_t level, std::string_view name, Value value) {
    return eval_state().special_props.set_at_level(level, name, std::move(value));
}

} // namespace tevo
