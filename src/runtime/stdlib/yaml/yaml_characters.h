#pragma once

// Which characters YAML text may hold where. Outside quoted scalars only
// printable characters, tabs and line breaks; inside them also DEL, the C1
// controls and the noncharacters U+FFFE and U+FFFF. Only the parser knows
// where quoted scalars are, so the check comes in two parts.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tevo::stdlib::yaml {

// A character that may not stand where it stands, and why.
struct CharacterFault {
    size_t offset = 0;
    std::string_view what;
};

struct CharacterScan {
    // The first byte that is not UTF-8, or a C0 control but a tab or a
    // line break: allowed nowhere.
    std::optional<CharacterFault> fault;
    // Where the characters are that only quoted scalars may hold, in order.
    std::vector<CharacterFault> quoted_only;
};

CharacterScan scan_characters(std::string_view text);

// A byte offset's 0-based line and column (in characters); CR, LF and
// CR LF each end a line.
struct TextPosition {
    int line = 0;
    int column = 0;
};
TextPosition position_at(std::string_view text, size_t offset);

} // namespace tevo::stdlib::yaml
