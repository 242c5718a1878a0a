#pragma once

namespace tevo::unicode {

// Characters that may start an identifier: ASCII letters and every
// character with the Alphabetic property.
bool is_identifier_start(char32_t c);

// Characters that may continue one: also "_", and digits of every kind
// (general categories Nd, Nl, No).
bool is_identifier_continue(char32_t c);

} // namespace tevo::unicode
