#pragma once

#include "common/result.h"
#include "front/token.h"

#include <string_view>

namespace tevo {

// Turns one whole source text into tokens, ending with exactly one Eof, or
// fails with the first Lex error (no source file attached). Token texts may
// point into `source`, which must outlive the list. `first_line` lets a
// template interpolation be lexed in place without re-scanning the text
// before it.
Result<TokenList> lex(std::string_view source, uint32_t first_line = 1);

// The logical operators that have a value-preserving form written with a
// "?" directly after them ("and?", "⊻?").
bool is_value_preserving_logical_operator(std::string_view text);

} // namespace tevo
