/*
 * Makes the errors for a wrong number of arguments. The two refuse functions are the slow path
 * behind the header's inline checks and do not decide by themselves whether to refuse.
 */
#include "runtime/stdlib/sdk/arguments.h"

#include "runtime/collection/common.h"

namespace tevo::stdlib {

// The core's collection methods word the same refusals.
Result<void> refuse_count(std::string_view name, size_t count, size_t expected) {
    return collection::common::require_arity(name, count, expected);
}

Result<void> refuse_count_between(std::string_view name, size_t count, size_t minimum,
                                  size_t maximum) {
    return collection::common::require_arity_range(name, count, minimum, maximum);
}

Result<void> expect_count_worded(size_t count, size_t minimum, size_t maximum,
                                 absl::FunctionRef<std::string()> wording) {
    if (count >= minimum && count <= maximum)
        return {};
    // With bounds 1 and 2, a count of 0 or 3 gets here.
    return TevoCoreError::runtime(wording());
}

} // namespace tevo::stdlib
