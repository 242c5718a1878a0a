// The lowering probes: whether the fast path is on, whether the calls of a
// function or method run its body lowered, and whether the main program's
// statement running now does. A test asserts "lowered exactly when the
// fast path is on" for what it is written for, and so fails once lowering
// refuses it.
//
// The buffer probe: the address of a collection's buffer, or of an
// object's collection base. Comparing it before and after a change shows
// whether the change copied the buffer. The answer is a text, which holds
// nothing: keeping it does not share the buffer.

#include "test_probes.h"

#include "runtime/collection/common.h"
#include "runtime/stdlib/registry/registry.h"
#include "runtime/value/object_records.h"

#include <fmt/format.h>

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

Result<Value> buffer_of(NativeCall& call) {
    TRY(collection::common::require_arity(call.name, call.positional(), 1));
    const Value& value = call.positional()[0];
    const Value& collection = value.is(Kind::Object) ? value.as<ObjectValue>()->base : value;
    if (!is_composite_kind(collection.kind()))
        return TevoCoreError::thrown(
            "buffer_of expects a collection or an object derived from one");
    return Value::string(fmt::format("{}", static_cast<const void*>(collection.record())));
}

constexpr stdlib::FunctionRow kLoweringFunctions[] = {
    {"is_lowered", is_lowered},
    {"fast_path_on", fast_path_on},
    {"top_level_lowered", top_level_lowered},
};

constexpr stdlib::FunctionRow kBufferFunctions[] = {
    {"buffer_of", buffer_of},
};

constexpr stdlib::ImportPath kPaths[] = {
    {.path = "std/test/lowering", .functions = kLoweringFunctions},
    {.path = "std/test/buffers", .functions = kBufferFunctions},
};

} // namespace

void add_test_probes() {
    stdlib::add_described_module(kPaths);
}

} // namespace tevo::testing
