#pragma once

// The word splitter behind the naming styles. Blanks, tab, line feed,
// carriage return, "-" and "_" separate words and are dropped; a capital
// starts a word after a small letter, or after a capital when a small
// letter follows it ("XMLParser" is "xml" and "parser"). Capitals and small
// letters are the ASCII ones and, beyond ASCII, the characters with the
// Unicode Uppercase and Lowercase properties; digits and punctuation are
// neither. Only ASCII capitals are lowered in the words.

#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::string {

std::vector<std::string> split_words(std::string_view text);

// The word with its first character replaced by its full upper-case
// mapping ("ß" becomes "SS").
void append_title_word(std::string& out, std::string_view word);

} // namespace tevo::stdlib::string
