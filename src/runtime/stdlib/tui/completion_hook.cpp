#include "runtime/stdlib/tui/completion_hook.h"

#include "common/utf8.h"
#include "runtime/stdlib/sdk/sdk.h"
#include "runtime/stdlib/tui/column_listing.h"
#include "runtime/stdlib/tui/terminal.h"
#include "runtime/stdlib/tui/terminal_environment.h"

namespace tevo::stdlib::tui {

namespace {

size_t scalar_count(std::string_view text) {
    return utf8::count_scalars(text);
}

std::string listing_key(size_t cursor, std::string_view line, size_t count) {
    std::string key = std::to_string(cursor);
    key += '\0';
    key += line;
    key += '\0';
    key += std::to_string(count);
    return key;
}

} // namespace

Completion CallbackReadlineHelper::complete(std::string_view line, size_t cursor) {
    bool on_boundary =
        cursor == line.size() || (cursor < line.size() && utf8::starts_scalar(line[cursor]));
    Completion completion;
    completion.candidates = candidates(on_boundary ? line.substr(0, cursor) : line);
    if (completion.candidates.size() >= 2)
        completion.redrew_below = list(line, cursor, completion.candidates);
    return completion;
}

// An Array, Set or Bag gives one candidate per element, also when it comes
// in the shared cell of the variable that held it; any other result is one
// candidate. Text forms never call script methods.
std::vector<std::string> CallbackReadlineHelper::candidates(std::string_view prefix) {
    Result<Value> result =
        m_runtime.runtime().call_value(m_completer, CallArguments{{Value::string(prefix)}, {}});
    std::vector<std::string> texts;
    if (result.is_error())
        return texts;
    const Value& value = through_cells(result.value());
    if (value.is(Kind::Array) || value.is(Kind::Set) || value.is(Kind::Bag)) {
        for (const Value& item : array_items(value))
            texts.push_back(item.render());
    } else {
        texts.push_back(value.render());
    }
    return texts;
}

bool CallbackReadlineHelper::list(std::string_view line, size_t cursor,
                                  const std::vector<std::string>& candidates) {
    std::string key = listing_key(cursor, line, candidates.size());
    if (m_last_listing == key)
        return false;
    m_last_listing = std::move(key);
    std::string listing = "\r\n" + column_listing(candidates, listing_width(), scalar_count);
    listing += m_prompt;
    listing += line;
    // Nothing to tell anyone when the terminal cannot be written to.
    (void)write_terminal(listing);
    return true;
}

} // namespace tevo::stdlib::tui
