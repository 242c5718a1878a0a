#pragma once

// The bridge from the line editor to a script's completion function, for
// one `readline` call.

#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/stdlib/tui/line_editor.h"

#include <optional>
#include <string>

namespace tevo::stdlib::tui {

class CallbackReadlineHelper final : public CompletionSource {
public:
    CallbackReadlineHelper(std::string prompt, Value completer, KeptRuntime runtime)
        : m_prompt(std::move(prompt)), m_completer(std::move(completer)),
          m_runtime(std::move(runtime)) {}

    // Asks the function for the candidates of the text before the cursor,
    // all of which replace that whole text. A failing function gives none.
    // Two or more are listed below the line (COLUMNS wide), unless this
    // same listing was the last one printed.
    Completion complete(std::string_view line, size_t cursor) override;

private:
    std::vector<std::string> candidates(std::string_view prefix);
    bool list(std::string_view line, size_t cursor, const std::vector<std::string>& candidates);

    std::string m_prompt;
    Value m_completer;
    KeptRuntime m_runtime;
    // The key of the last listing printed: cursor, line and count.
    std::optional<std::string> m_last_listing;
};

} // namespace tevo::stdlib::tui
