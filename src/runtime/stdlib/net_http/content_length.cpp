#include "runtime/stdlib/net_http/content_length.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tevo::stdlib::net_http {

namespace {

// curl keeps a body length as a signed 64-bit count: a larger one it
// would read up to the close instead.
constexpr uint64_t kLongestBody = std::numeric_limits<int64_t>::max();

std::string_view trim_list_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<uint64_t> length_of(std::string_view digits) {
    uint64_t length = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, length);
    if (error != std::errc() || stop != end || length > kLongestBody)
        return std::nullopt;
    return length;
}

} // namespace

bool ContentLength::add(std::string_view field_value) {
    bool any = false;
    for (size_t start = 0; start <= field_value.size();) {
        size_t comma = std::min(field_value.find(',', start), field_value.size());
        std::string_view element = trim_list_blanks(field_value.substr(start, comma - start));
        start = comma + 1;
        if (element.empty())
            continue; // an empty list element holds no value
        std::optional<uint64_t> length = length_of(element);
        if (!length || (m_length && *m_length != *length))
            return false;
        m_length = length;
        any = true;
    }
    return any;
}

} // namespace tevo::stdlib::net_http
