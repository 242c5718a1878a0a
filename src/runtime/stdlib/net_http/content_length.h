#pragma once

// The body length an answer's Content-Length fields declare. One length
// may come more than once, in several fields or as a list in one; lengths
// that differ, or a value that is no length, leave the end of the body
// unknowable, and the answer is refused.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo::stdlib::net_http {

// curl's words for a Content-Length it cannot read: every refused length
// is answered with them, so that all of them fail alike.
inline constexpr std::string_view kInvalidContentLength = "Invalid Content-Length: value";

class ContentLength {
public:
    // Takes one field's value; false when it is no list of lengths or
    // differs from a length taken before.
    bool add(std::string_view field_value);

private:
    std::optional<uint64_t> m_length;
};

} // namespace tevo::stdlib::net_http
