#pragma once

// The unary operators that work on their operand's value (negation, abs,
// sqrt, length, typeof and their kin), shared by the tree walker and
// lowered bodies, which evaluate the operand each their own way.

#include "front/ast.h"
#include "runtime/runtime.h"

namespace tevo::runtime {

Result<Value> apply_unary(Runtime& runtime, const ast::Unary* node, const Value& operand);

} // namespace tevo::runtime
