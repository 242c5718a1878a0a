#pragma once

// The families of binary operators that Runtime::eval_binary hands on to
// their own files. Each evaluates the node's operands itself, in the order
// its operators prescribe.

#include "front/ast.h"
#include "runtime/runtime.h"

namespace tevo::runtime {

// "and", "or", "xor", "nor", "xnor", "nand", "onlyif", "butnot" and their
// value-preserving "?" forms.
Result<Value> eval_logical(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// Membership, the set operators and the set relations.
Result<Value> eval_set_operator(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// instanceof, does and can.
Result<Value> eval_class_test(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// The pipes, which bind the topic ^^ for their other operand.
Result<Value> eval_pipe(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

// The text comparisons, case-sensitive and not, and the three-way "cmp".
Result<Value> eval_text_order(Runtime& runtime, const ast::Binary* node, const EnvRef& scope);

} // namespace tevo::runtime
