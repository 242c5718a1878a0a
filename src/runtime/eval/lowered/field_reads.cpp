// Lowered member reads, `object.name`: the object evaluated by its node,
// then read as the tree walker reads a member. A plain object's field is
// read at the place the node found it last (objects of one class keep
// their fields in one order); anything else takes the general read.

#include "runtime/eval/lowered/nodes.h"
#include "runtime/object/object.h"

namespace tevo::lowered::operations {

Result<Value> member(const Expr& node, EvalRuntime& runtime, Frame& frame) {
    Value object = TRY(run(node.first, runtime, frame));
    if (object.is(Kind::Object)) {
        // Each field name is in the table once: the one at the remembered
        // place is the one a search finds.
        auto* record = object.as<ObjectValue>();
        record->complete_fields();
        auto& fields = record->fields;
        if (node.found_at < fields.size() && fields[node.found_at].first == node.name) [[likely]]
            return fields[node.found_at].second;
        for (size_t at = 0; at < fields.size(); ++at) {
            if (fields[at].first == node.name) {
                node.found_at = static_cast<uint32_t>(at);
                return fields[at].second;
            }
        }
    }
    return runtime.eval_member_access(std::move(object), node.name);
}

} // namespace tevo::lowered::operations
