// The probes: whether the fast path is on, whether the calls of a function
// or method run its body lowered, and whether the main program's statement
// running now does. A test asserts "lowered exactly when the fast path is
// on" for what it is written for, and so fails once lowering refuses it.

#include "lowering_probes.h"

#include "runtime/collection/common.h"
#include "runtime/stdlib/registry/registry.h"

namespace tevo::testing {

namespace {

using stdlib::NativeCall;

Result<Value> is_lowered(NativeCall& call) {
    TRY(collection::common::require_arity(call.name, call.positional(), 1));
    const Value& value = call.positional()[0];
    if (!value.is(Kind::Function) && !value.is(Kind::Method) && !value.is(Kind::NativeFunction))
        return TevoCoreError::thrown("is_lowered expects a function or method");
    return Value::boolean(call.runtime.core().runs_lowered(value));
}

Result<Value> fast_path_on(NativeCall& call) {
    TRY(collection::common::require_arity(call.name, call.positional(), 0));
    return Value::boolean(call.runtime.core().fast_path());
}

Result<Value> top_level_lowered(NativeCall& call) {
    TRY(collection::common::require_arity(call.name, call.positional(), 0));
    return Value::boolean(call.runtime.core().top_level_statement_lowered());
}

constexpr stdlib::FunctionRow kFunctions[] = {
    {"is_lowered", is_lowered},
    {"fast_path_on", fast_path_on},
    {"top_level_lowered", top_level_lowered},
};

constexpr stdlib::ImportPath kPaths[] = {{.path = "std/test/lowering", .functions = kFunctions}};

} // namespace

void add_lowering_probes() { stdlib::add_described_module(kPaths); }

} // namespace tevo::testing
