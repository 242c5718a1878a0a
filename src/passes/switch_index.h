#pragma once

// The switch index: text keys, one per case value, that let the evaluator
// jump straight to the case a subject selects. The keys are made by
// front/switch_keys.h, which the evaluator uses for the subject too.

#include "front/ast.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::optimizer {

// Sets the switch's `index`, or clears it when the cases do not allow one.
// An index is built only where a key hit selects exactly the case that the
// comparisons would: every value must be compared by one and the same
// operator, strict equality ("≡"), "eq" or "eqi", and be a literal of a
// kind that operator keys (no not-a-number, which equals nothing); the
// default comparison "=" coerces too freely to be keyed.
void build_switch_index(Arena& arena, ast::SwitchStatement* statement);

} // namespace tevo::optimizer
