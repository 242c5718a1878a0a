/*
 * Converts domain names between the form a script uses and the ASCII form a name server is asked
 * for, with libidn2 doing the encoding. query_name works outward on the whole name at once, so one
 * label that cannot be encoded fails the name. display_name works back label by label, so a label
 * that will not decode leaves its neighbours readable. No state is kept between calls.
 */
#include "runtime/stdlib/net_dns/idna.h"

#include "common/ascii.h"
#include "common/utf8.h"

#include <cstdlib>
#include <idn2.h>
#include <memory>

namespace tevo::stdlib::net_dns {

namespace {

// libidn2 allocates its result with malloc, so it must go back through free and not delete.
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeDeleter>;

// The size test comes first so that the four indexes are in range; a bare "xn--" with nothing
// after it does not count.
bool is_a_label(std::string_view label) {
    return label.size() > 4 && ascii::to_lower(label[0]) == 'x' &&
           ascii::to_lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-';
}

// The Unicode form of an A-label, or nothing when it does not decode to a
// label that can be shown as one.
std::optional<std::string> decode_label(std::string_view label) {
    std::string input(label);
    char* output = nullptr;
    if (idn2_to_unicode_8z8z(input.c_str(), &output, 0) != IDN2_OK)
        return std::nullopt;
    OwnedText owned(output);
    std::string_view decoded(output);
    if (decoded.empty() || !utf8::is_valid(decoded))
        return std::nullopt;
    // Such a character would change how the whole name reads: a decoded "." would look like a
    // label boundary. Refusing it makes display_name keep the "xn--" text.
    for (char c : decoded)
        if (c == '.' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    return std::string(decoded);
}

} // namespace

std::optional<std::string> query_name(std::string_view name, std::string& failure) {
    // NUL counts as ASCII and would also end the C string given to libidn2, so this test has to
    // come before both paths.
    if (name.find('\0') != std::string_view::npos) {
        failure = "name contains a NUL character";
        return std::nullopt;
    }
    if (utf8::is_ascii(name))
        return std::string(name);
    std::string input(name);
    char* output = nullptr;
    int status = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL);
    if (status != IDN2_OK) {
        failure = idn2_strerror(status);
        return std::nullopt;
    }
    OwnedText owned(output);
    return std::string(output);
}

std::string display_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    size_t start = 0;
    // Runs one step past the end so that the last label is flushed too. For "a.b", i = 1 writes
    // "a." and i = 3 writes "b" without a dot.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] == '\\') {
            ++i; // an escaped character never ends a label
            continue;
        }
        if (i < name.size() && name[i] != '.')
            continue;
        std::string_view label = name.substr(start, i - start);
        std::optional<std::string> decoded = is_a_label(label) ? decode_label(label) : std::nullopt;
        out += decoded ? *decoded : std::string(label);
        if (i < name.size())
            out += '.';
        start = i + 1;
    }
    return out;
}

} // namespace tevo::stdlib::net_dns
