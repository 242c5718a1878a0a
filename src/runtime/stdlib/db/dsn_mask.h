#pragma once

// Connection strings and connect failures as error texts show them: a
// password, in key=value form or in a URL, is never shown.

#include "runtime/stdlib/db/connect.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::db {

// The connection string with every password shown as "***".
std::string masked_dsn(std::string_view dsn);

// A client's error text with the target's passwords in it shown as "***".
std::string mask_secrets(std::string_view text, const DbTarget& target);

} // namespace tevo::stdlib::db
