#pragma once

// Internationalised names: what is asked of a name server is ASCII, what a
// script sees is Unicode.

#include <optional>
#include <string>
#include <string_view>

namespace tevo::stdlib::net_dns {

// A name as it is queried: unchanged when it is ASCII, else with every
// non-ASCII label in its A-label ("xn--") form. Nothing when it cannot be
// encoded; `failure` then says why.
std::optional<std::string> query_name(std::string_view name, std::string& failure);

// A name in presentation form with each "xn--" label decoded to Unicode;
// a label that does not decode stays as it is.
std::string display_name(std::string_view name);

} // namespace tevo::stdlib::net_dns
