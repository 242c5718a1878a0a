#include "common/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace tevo {
namespace {

// Every length across the word and half-word paths, each with its first
// non-ASCII byte at every place (and one more byte after it, ASCII or
// not), against the plain byte-by-byte answer. Each text is a buffer of
// its own size, so the sanitizer sees any read past the end.
TEST(Utf8Ascii, PrefixStopsAtTheFirstNonAsciiByte) {
    for (size_t size = 0; size <= 33; ++size) {
        for (size_t at = 0; at <= size; ++at) {
            for (char after : {'z', '\xC3'}) {
                std::string text(size, 'a');
                if (at < size)
                    text[at] = '\x80';
                if (at + 1 < size)
                    text[at + 1] = after;
                auto* bytes = new char[size];
                std::copy(text.begin(), text.end(), bytes);
                std::string_view view(bytes, size);
                EXPECT_EQ(utf8::ascii_prefix(view), at) << "size " << size << " at " << at;
                EXPECT_EQ(utf8::is_ascii(view), at == size) << "size " << size << " at " << at;
                delete[] bytes;
            }
        }
    }
}

TEST(Utf8Ascii, FaultsAreFoundAfterAsciiRuns) {
    struct Case {
        std::string text;
        std::string fault;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text longer than a word", ""},
        {"abc\xFF", "invalid utf-8 sequence of 1 bytes from index 3"},
        {"abcdefghij\xFF", "invalid utf-8 sequence of 1 bytes from index 10"},
        {"h\xC3\xA9llo w\xC3\xB6rld, then \xE2\x82",
         "incomplete utf-8 byte sequence from index 20"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 ok \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
        {"eight by\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 8"},
    };
    for (const Case& c : cases) {
        std::optional<utf8::Fault> fault = utf8::find_fault(c.text);
        EXPECT_EQ(fault ? utf8::describe(*fault) : "", c.fault) << c.text;
    }
}

} // namespace
} // namespace tevo
