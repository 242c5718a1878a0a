// The fast path as tests see it: whether it is on, whether the calls of a
// function or method run its body lowered, and whether the main program's
// statement running now does. A test asserts "lowered exactly when the
// fast path is on" for what it is written for, and so fails once lowering
// refuses it.

#include "runtime/stdlib/internals/internals.h"

namespace tevo::stdlib::internals {

Result<Value> is_lowered(Runtime& runtime, Positional& arguments) {
    const Value& value = arguments[0];
    if (!value.is(Kind::Function) && !value.is(Kind::Method) && !value.is(Kind::NativeFunction))
        return TevoCoreError::thrown("is_lowered expects a function or method");
    return Value::boolean(runtime.runs_lowered(value));
}

Result<Value> fast_path_on(Runtime& runtime, Positional&) {
    return Value::boolean(runtime.fast_path());
}

Result<Value> top_level_lowered(Runtime& runtime, Positional&) {
    return Value::boolean(runtime.top_level_statement_lowered());
}

} // namespace tevo::stdlib::internals
