// Load on any input, in a fresh runtime each time: it gives a value or the
// one UnmarshallingException, never a crash or a leak. Marshal bytes carry
// code that load runs (`__on_load__` hooks), so the runtime may touch no
// files, processes or network.

#include "runtime/object/object.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/marshal/marshal.h"
#include "runtime/value/records.h"

#include <absl/container/flat_hash_set.h>
#include <cstdint>
#include <cstdlib>

using namespace tevo;

namespace {

// A loaded graph may hold itself, as the dumped one did; its owner breaks
// the cycles by emptying every cell and object it reaches.
void tear_down(Value root) {
    std::vector<Value> pending{std::move(root)};
    std::vector<Value> holders;
    absl::flat_hash_set<const HeapObject*> seen;
    auto visit = [&](const Value& value) {
        if ((value.is(Kind::Cell) || value.is(Kind::Object) || is_composite_kind(value.kind()) ||
             value.is(Kind::Method)) &&
            seen.insert(value.record()).second)
            pending.push_back(value);
    };
    while (!pending.empty()) {
        Value value = std::move(pending.back());
        pending.pop_back();
        switch (value.kind()) {
        case Kind::Cell: visit(cell_content(value)); break;
        case Kind::Object:
            for (const auto& [name, field] : value.as<ObjectValue>()->fields)
                visit(field);
            break;
        case Kind::Method: visit(value.as<MethodValue>()->receiver); break;
        case Kind::Array:
        case Kind::Set:
        case Kind::Bag:
            for (const Value& item : array_items(value))
                visit(item);
            break;
        case Kind::Dict:
            for (const auto& [key, item] : dict_buffer(value).entries)
                visit(item);
            break;
        case Kind::PairList:
            for (const auto& [key, item] : pair_list_items(value))
                visit(item);
            break;
        case Kind::Pair: visit(pair_record(value).value); break;
        default: break;
        }
        holders.push_back(std::move(value));
    }
    for (Value& holder : holders) {
        if (holder.is(Kind::Cell))
            Value content = std::move(cell_content(holder));
        else if (holder.is(Kind::Object))
            auto fields = std::move(holder.as<ObjectValue>()->fields);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RuntimePolicy policy;
    policy.denied_capabilities = {"fs", "net", "proc", "db", "clib", "gui", "worker"};
    Runtime runtime = Runtime::with_policy({}, policy);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    stdlib::NativeRuntime native_runtime(runtime);
    Result<Value> loaded = stdlib::marshal::load_value(native_runtime, bytes);
    if (loaded.is_error()) {
        if (!loaded.error().must_propagate() &&
            !loaded.error().message().starts_with(
                "UnmarshallingException: std/marshal.load failed: "))
            abort();
    } else {
        tear_down(loaded.release_value());
    }
    // The loaded code and the scope it was bound in hold each other.
    (void)runtime.finish_deferred_cleanup();
    return 0;
}
