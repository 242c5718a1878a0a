// Membership, the set operators and the set relations. Both operands are
// evaluated, left then right; the collection helpers decide.

#include "runtime/collection/common.h"
#include "runtime/eval/binary_operators.h"
#include "runtime/object/object.h"

#include <fmt/format.h>

namespace tevo::runtime {

using namespace ast;
namespace common = collection::common;

Result<Value> eval_set_operator(EvalRuntime& runtime, const Binary* node, const EnvRef& scope) {
    Value left = TRY(runtime.eval_expression(node->left, scope));
    Value right = TRY(runtime.eval_expression(node->right, scope));
    switch (node->op) {
    case BinaryOp::In:
    case BinaryOp::NotIn: {
        // A container kept in a storage form answers for what it holds; an
        // object answers through its base (the built-in collection its class
        // derives from, or a native object's state), made first by an object
        // that defers it with its fields.
        Value container = TRY(runtime.normalize_value(std::move(right)));
        bool found;
        if (container.is(Kind::Object)) {
            auto* object = container.as<ObjectValue>();
            object->complete_fields();
            found = runtime.object_builtin_collection_contains(*object, left);
        } else {
            found = common::collection_contains(container, left);
        }
        return Value::boolean(node->op == BinaryOp::In ? found : !found);
    }
    case BinaryOp::Union: return common::collection_union(left, right);
    case BinaryOp::Intersection: return common::collection_intersection(left, right);
    case BinaryOp::Difference: return common::collection_difference(left, right);
    case BinaryOp::SubsetOf: return Value::boolean(TRY(common::collection_subset(left, right)));
    case BinaryOp::SupersetOf: return Value::boolean(TRY(common::collection_subset(right, left)));
    case BinaryOp::EquivalentOf:
        if (!TRY(common::collection_subset(left, right)))
            return Value::boolean(false);
        return Value::boolean(TRY(common::collection_subset(right, left)));
    default: break;
    }
    return TevoCoreError::runtime(
        fmt::format("unsupported binary operator '{}'", node->op_text.view()));
}

} // namespace tevo::runtime
