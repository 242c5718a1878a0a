#pragma once

// PostgreSQL numbers its placeholders ($1, $2, ...); scripts write "?".
// Each "?" outside quoted text becomes the next number; string literals
// ('' and E'' forms), quoted identifiers, comments and dollar-quoted
// bodies are copied as they are, and so is an unterminated one to the end.

#include <string>
#include <string_view>

namespace tevo::stdlib::db {

std::string number_placeholders(std::string_view sql);

} // namespace tevo::stdlib::db
