/*
 * Follows shared cells to the value inside, returning a reference into the chain rather than a
 * copy.
 */
#include "runtime/stdlib/sdk/values.h"

#include "runtime/value/records.h"

namespace tevo::stdlib {

const Value& through_cells(const Value& value) {
    constexpr int kMaxHops = 4096;
    const Value* current = &value;
    // When the bound runs out, the result may itself still be a cell.
    for (int hops = 0; current->is(Kind::Cell) && hops < kMaxHops; ++hops)
        current = &cell_content(*current);
    return *current;
}

} // namespace tevo::stdlib
