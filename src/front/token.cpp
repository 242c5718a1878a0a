/*
 * Names token kinds and looks up the side data that a token refers to by index in its list, giving
 * empty results for a token without any.
 */
#include "front/token.h"

namespace tevo {

std::string_view token_kind_name(TokenKind kind) {
    // Indexed by the enum's value, so the order must match TokenKind.
    static constexpr std::string_view names[] = {
        "Keyword", "Identifier", "Number",   "String", "BinaryString",
        "Regex",   "Template",   "Operator", "Punct",  "Eof"};
    return names[static_cast<int>(kind)];
}

const std::vector<token::TemplatePart>& TokenList::parts(const Token& token) const {
    // Static because the function returns a reference to it.
    static const std::vector<token::TemplatePart> none;
    return token.literal == Token::kNoLiteral ? none : literals[token.literal].parts;
}

std::string_view TokenList::flags(const Token& token) const {
    return token.literal == Token::kNoLiteral ? std::string_view() : literals[token.literal].flags;
}

} // namespace tevo
