// The probe: the address of a collection's buffer, or of an object's
// collection base. Comparing it before and after a change shows whether
// the change copied the buffer. The answer is a text, which holds nothing:
// keeping it does not share the buffer.

#include "buffer_probes.h"

#include "runtime/collection/common.h"
#include "runtime/stdlib/registry/registry.h"
#include "runtime/value/object_records.h"

#include <fmt/format.h>

namespace tevo::testing {

namespace {

using stdlib::NativeCall;

Result<Value> buffer_of(NativeCall& call) {
    TRY(collection::common::require_arity(call.name, call.positional(), 1));
    const Value& value = call.positional()[0];
    const Value& collection = value.is(Kind::Object) ? value.as<ObjectValue>()->base : value;
    if (!is_composite_kind(collection.kind()))
        return TevoCoreError::thrown("buffer_of expects a collection or an object derived from one");
    return Value::string(fmt::format("{}", static_cast<const void*>(collection.record())));
}

constexpr stdlib::FunctionRow kFunctions[] = {
    {"buffer_of", buffer_of},
};

constexpr stdlib::ImportPath kPaths[] = {{.path = "std/test/buffers", .functions = kFunctions}};

} // namespace

void add_buffer_probes() { stdlib::add_described_module(kPaths); }

} // namespace tevo::testing
