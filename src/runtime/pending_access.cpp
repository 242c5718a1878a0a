// Indexing, iteration and assignment targets, completed in their own files.

#include "runtime/runtime.h"

namespace tevo {

namespace {
// Carries out plain assignment to identifiers and refuses the other kinds of access with a runtime
// error. An assignment enters through assign, which rejects compound operators, and goes on to
// assign_lvalue, which rejects targets other than identifiers and stores through the scope. The
// remaining operations ignore their arguments and fail at once, so they change no state.
TevoCoreError not_yet(const char* what) { return TevoCoreError::runtime(std::string(what) + " is not supported yet"); }
} // namespace

Result<Value> Runtime::eval_index(const Value&, const Value&) { return not_yet("indexing"); }
Result<Value> Runtime::eval_slice(const Value&, const Value&, const Value&) { return not_yet("slicing"); }
Result<Value> Runtime::eval_dict_access(const Value&, std::string_view) { return not_yet("dict access"); }
Result<std::vector<Value>> Runtime::iterable_items(const Value&) { return not_yet("iteration"); }
Result<Value> Runtime::iterator_next(IteratorState&) { return not_yet("iterators"); }

// The right side arrives already evaluated, so its effects have happened even when the operator is
// refused.
Result<Value> Runtime::assign(const ast::Assignment* node, Value right, const EnvRef& scope) {
    if (node->op != AssignOp::Assign)
        return not_yet("compound assignment");
    return assign_lvalue(node->left, std::move(right), node->is_weak_write, scope);
}

// Returns the assigned value, so an assignment can serve as an expression. The value is not moved
// into the scope because it is still needed for that return.
Result<Value> Runtime::assign_lvalue(const ast::Expr* target, Value value, bool weak, const EnvRef& scope) {
    if (!ast::is<ast::Identifier>(target))
        return not_yet("this assignment target");
    auto* identifier = ast::as<ast::Identifier>(target);
    TRY(scope->assign_resolved_with_weak_write(identifier->binding_depth, identifier->name, value, weak));
    return value;
}

Result<Value> Runtime::update_lvalue(const ast::Expr*, double, const EnvRef&) { return not_yet("increment"); }
Result<Value> Runtime::assign_index_target(const ast::Expr*, const ast::Expr*, Value, bool, const EnvRef&) {
    return not_yet("index assignment");
}
Result<Value> Runtime::assign_slice_target(const ast::Expr*, const ast::Expr*, const ast::Expr*, Value, const EnvRef&) {
    return not_yet("slice assignment");
}
Result<Value> Runtime::assign_dict_target(const ast::Expr*, const ast::DictKey&, Value, bool, const EnvRef&) {
    return not_yet("dict assignment");
}

} // namespace tevo
