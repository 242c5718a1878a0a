#pragma once

// The unary operators that work on their operand's value (negation, abs,
// sqrt, length, typeof and their kin), shared by the tree walker and
// lowered bodies, which evaluate the operand each their own way.

#include "front/ast.h"
#include "runtime/eval/eval_runtime.h"

namespace tevo::runtime {

Result<Value> apply_unary(EvalRuntime& runtime, const ast::Unary* node, const Value& operand);

} // namespace tevo::runtime
