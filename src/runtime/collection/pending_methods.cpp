// The collection methods, completed in their own files. Until then every
// name fails as a name the collection does not answer.

#include "runtime/collection/methods.h"

#include <fmt/format.h>

namespace tevo::collection {

Result<Value> call_collection_method(Runtime&, Value& receiver, std::string_view name,
                                     CallArguments&&) {
    return TevoCoreError::thrown(
        fmt::format("unsupported {} method '{}'", receiver.type_name(), name));
}

} // namespace tevo::collection
