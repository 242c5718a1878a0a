#pragma once

// IP addresses as text, both ways, and their reverse-lookup names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace tevo::platform {

using Ipv4Bytes = std::array<uint8_t, 4>;
using Ipv6Bytes = std::array<uint8_t, 16>;

// Dotted decimal.
std::string ipv4_text(const Ipv4Bytes& address);
// RFC 5952: lower-case hexadecimal groups, the longest run of two or more
// zero groups (the first of equal runs) as "::", dotted decimal only after
// "::ffff:".
std::string ipv6_text(const Ipv6Bytes& address);
// The text of an IPv4 or IPv6 socket address; nothing for other families.
std::optional<std::string> socket_address_text(const sockaddr* address);

// The name a PTR query asks for: "d.c.b.a.in-addr.arpa." for dotted
// decimal, the reversed nibbles under "ip6.arpa." for IPv6 text (no
// brackets, no zone); nothing for any other text.
std::optional<std::string> reverse_lookup_name(std::string_view address);

} // namespace tevo::platform
