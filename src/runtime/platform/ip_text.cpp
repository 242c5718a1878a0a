/*
 * Writes address bytes, held in network order, as text, and parses text only to build
 * reverse-lookup names. socket_address_text copies the raw bytes out of the socket structure and
 * leaves the formatting to ipv4_text or ipv6_text.
 */
#include "runtime/platform/ip_text.h"

#include <arpa/inet.h>
#include <cstring>
#include <fmt/format.h>
#include <netinet/in.h>

namespace tevo::platform {

std::string ipv4_text(const Ipv4Bytes& address) {
    return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2], address[3]);
}

std::string ipv6_text(const Ipv6Bytes& address) {
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = static_cast<uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);

    bool mapped = groups[5] == 0xFFFF;
    for (int i = 0; i < 5; ++i)
        mapped = mapped && groups[i] == 0;
    if (mapped)
        return fmt::format("::ffff:{}.{}.{}.{}", address[12], address[13], address[14],
                           address[15]);

    // Starting at length 1 with a strict comparison rules out a lone zero group and keeps the
    // first of equal runs. For 2001:db8:0:1:0:0:0:1 the run at 2 (length 1) loses, the run at 4
    // (length 3) wins, and the text is 2001:db8:0:1::1. Without a run, -1 matches no index.
    int best_start = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > best_length)
            best_start = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }

    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += "::";
            // The loop's own ++i steps over the last zero group.
            i += best_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':')
            out += ':';
        fmt::format_to(std::back_inserter(out), "{:x}", groups[i]);
    }
    return out;
}

std::optional<std::string> socket_address_text(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        Ipv4Bytes bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        return ipv4_text(bytes);
    }
    if (address->sa_family == AF_INET6) {
        Ipv6Bytes bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        return ipv6_text(bytes);
    }
    return std::nullopt;
}

std::optional<std::string> reverse_lookup_name(std::string_view address) {
    std::string text(address);
    // inet_pton stops at the first NUL, so text with more bytes after one would pass as the
    // address before it.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    Ipv4Bytes v4;
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1)
        return fmt::format("{}.{}.{}.{}.in-addr.arpa.", v4[3], v4[2], v4[1], v4[0]);
    Ipv6Bytes v6;
    if (inet_pton(AF_INET6, text.c_str(), v6.data()) != 1)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    name.reserve(72);
    // Last byte first and low nibble first: a final byte of 0x1f begins the name with "f.1.".
    for (int i = 15; i >= 0; --i) {
        name += kHex[v6[i] & 0xF];
        name += '.';
        name += kHex[v6[i] >> 4];
        name += '.';
    }
    name += "ip6.arpa.";
    return name;
}

} // namespace tevo::platform
