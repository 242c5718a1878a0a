/*
 * Finds a codec object's options table and reads single options from it; callers check state_table
 * for nullptr before passing its table to option.
 */
#include "runtime/stdlib/sdk/codec_class.h"

#include "runtime/value/records.h"

namespace tevo::stdlib {

const Value* state_table(const Value& state) {
    // One Cell is opened, no deeper, and the pointer borrows from the state.
    const Value* table = state.is(Kind::Cell) ? &cell_content(state) : &state;
    return table->is(Kind::Dict) ? table : nullptr;
}

bool option(const Value& table, std::string_view name) {
    const auto& entries = dict_buffer(table).entries;
    auto found = entries.find(std::string(name));
    return found != entries.end() && found->second.is_truthy();
}

} // namespace tevo::stdlib
