/*
 * Expands a URI template in the style of RFC 6570, such as "/users/{id}{?page}", from a set of
 * variables. One pass over the pattern copies the literal text, encoded where needed, and hands
 * the text between braces to expand_expression. That picks the operator, parses all the variable
 * specs and then appends each defined variable in the form its shape and modifiers call for. The
 * operator goes along to each helper and settles prefix, separator, naming and encoding. Malformed
 * templates give no result at all.
 */
#include "runtime/stdlib/net_url/uri_template.h"

#include "common/percent_coding.h"
#include "common/utf8.h"

namespace tevo::stdlib::net_url {

using percent_coding::is_percent_triplet;
using percent_coding::kUnreserved;
using percent_coding::kUnreservedOrReserved;
using percent_coding::percent_encode_into;

namespace {

// How one operator joins and names what it expands.
struct Operator {
    char symbol;
    // Written once, before the first defined variable of the expression; `separator` stands before
    // each later one.
    std::string_view first;
    char separator;
    bool named;
    // Follows the name when a named value is empty: "{?x}" gives "?x=" but "{;x}" gives ";x".
    std::string_view if_empty;
    // Lets reserved characters and percent triplets of a value through: for "a/b", "{+x}" gives
    // "a/b" and "{x}" gives "a%2Fb".
    bool allow_reserved;
};

constexpr Operator kSimple = {'\0', "", ',', false, "", false};
constexpr Operator kOperators[] = {
    {'+', "", ',', false, "", true},   {'#', "#", ',', false, "", true},
    {'.', ".", '.', false, "", false}, {'/', "/", '/', false, "", false},
    {';', ";", ';', true, "", false},  {'?', "?", '&', true, "=", false},
    {'&', "&", '&', true, "=", false},
};
// Expressions that start with one of these are refused, not read as a plain variable.
constexpr std::string_view kReservedOperators = "=,!@|";

struct VarSpec {
    std::string_view name;
    // Counted in characters of the value, before encoding.
    size_t prefix = 0; // 0: none
    bool explode = false;
};

bool is_alnum_or_underscore(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// varname = varchar *( ["."] varchar ), varchar = ALPHA / DIGIT / "_" /
// pct-encoded. Returns the length of the name at the start of `text`, 0
// when there is none or when a "." does not sit between two varchars.
size_t varname_length(std::string_view text) {
    size_t i = 0;
    // Whether the last step took a varchar. It refuses a dot at the start, a double dot and a dot
    // at the end: "a.b" has length 3, "a." and "a..b" have length 0.
    bool after_varchar = false;
    while (i < text.size()) {
        if (is_alnum_or_underscore(text[i])) {
            ++i;
        } else if (is_percent_triplet(text, i)) {
            i += 3;
        } else if (text[i] == '.' && after_varchar) {
            ++i;
            after_varchar = false;
            continue;
        } else {
            break;
        }
        after_varchar = true;
    }
    return after_varchar ? i : 0;
}

// Whatever follows the name must be a whole modifier, so "a-b" fails: its name ends after "a" and
// "-b" is no modifier.
std::optional<VarSpec> parse_varspec(std::string_view text) {
    size_t length = varname_length(text);
    if (length == 0)
        return std::nullopt;
    VarSpec spec{text.substr(0, length)};
    std::string_view modifier = text.substr(length);
    if (modifier.empty())
        return spec;
    if (modifier == "*") {
        spec.explode = true;
        return spec;
    }
    // ":" then 1 to 9999 without a leading zero.
    std::string_view digits = modifier.substr(1);
    if (modifier[0] != ':' || digits.empty() || digits.size() > 4 || digits[0] == '0')
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "var:30" the prefix goes from 0 to 3 to 30. Four digits at most keep it far from
        // overflowing.
        spec.prefix = spec.prefix * 10 + static_cast<size_t>(c - '0');
    }
    return spec;
}

// Reserved characters and percent triplets already in the text pass
// unchanged; every other byte outside the unreserved set is encoded.
void encode_keeping_reserved(std::string& out, std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // With "a%20b%", the "a" is encoded, "%20" copied and the rest, "b%", becomes "b%25".
        // Without this step the triplet's own percent sign would be encoded again, as "%2520".
        if (text[i] == '%' && is_percent_triplet(text, i)) {
            percent_encode_into(out, text.substr(start, i - start), kUnreservedOrReserved);
            out.append(text.substr(i, 3));
            // Two steps here and one from the loop pass the triplet; `start` is set to the byte
            // after it.
            i += 2;
            start = i + 1;
        }
    }
    percent_encode_into(out, text.substr(start), kUnreservedOrReserved);
}

void encode(std::string& out, std::string_view text, const Operator& op) {
    if (op.allow_reserved)
        encode_keeping_reserved(out, text);
    else
        percent_encode_into(out, text, kUnreserved);
}

// The first `count` characters of UTF-8 text.
std::string_view character_prefix(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Cuts where character number count + 1 begins, so a character of several bytes stays
        // whole: 2 characters of "né!" are 3 bytes. Shorter text comes back in full.
        if (utf8::starts_scalar(text[i]) && seen++ == count)
            return text.substr(0, i);
    }
    return text;
}

// An empty text is defined and can still yield its name, while an empty list or empty pairs are
// skipped as if the variable were missing.
bool is_undefined(const TemplateValue& value) {
    switch (value.shape) {
    case TemplateValue::Shape::Text: return false;
    case TemplateValue::Shape::List: return value.list.empty();
    case TemplateValue::Shape::Pairs: return value.pairs.empty();
    }
    return true;
}

// Members are joined by commas whatever the operator, and the name comes once: "{?l}" with a and b
// gives "?l=a,b". Pairs come out flat, so a=1 and b=2 give "a,1,b,2". A prefix length has no
// effect on either shape.
void expand_unexploded(std::string& out, const VarSpec& spec, const TemplateValue& value,
                       const Operator& op) {
    if (op.named) {
        out.append(spec.name);
        out.push_back('=');
    }
    if (value.shape == TemplateValue::Shape::List) {
        for (size_t i = 0; i < value.list.size(); ++i) {
            if (i > 0)
                out.push_back(',');
            encode(out, value.list[i], op);
        }
        return;
    }
    for (size_t i = 0; i < value.pairs.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        encode(out, value.pairs[i].first, op);
        out.push_back(',');
        encode(out, value.pairs[i].second, op);
    }
}

// `name` comes out unencoded for a list member (the variable's name) and
// encoded for a pair's key.
void append_exploded_member(std::string& out, std::string_view name, bool encode_name,
                            std::string_view member, const Operator& op) {
    if (encode_name)
        encode(out, name, op);
    else
        out.append(name);
    // Only named operators use their empty form. With the pair k and an empty value, "{;m*}" gives
    // ";k" and "{?m*}" gives "?k=", while the unnamed "{m*}" keeps the equals sign: "k=".
    if (op.named && member.empty()) {
        out.append(op.if_empty);
        return;
    }
    out.push_back('=');
    encode(out, member, op);
}

// Each member stands like a variable of its own, parted by the operator's separator: "{/l*}" with
// a and b gives "/a/b", "{?l*}" gives "?l=a&l=b". Pairs use their keys as names, also under
// unnamed operators.
void expand_exploded(std::string& out, const VarSpec& spec, const TemplateValue& value,
                     const Operator& op) {
    if (value.shape == TemplateValue::Shape::List) {
        for (size_t i = 0; i < value.list.size(); ++i) {
            if (i > 0)
                out.push_back(op.separator);
            if (op.named)
                append_exploded_member(out, spec.name, false, value.list[i], op);
            else
                encode(out, value.list[i], op);
        }
        return;
    }
    for (size_t i = 0; i < value.pairs.size(); ++i) {
        if (i > 0)
            out.push_back(op.separator);
        append_exploded_member(out, value.pairs[i].first, true, value.pairs[i].second, op);
    }
}

void expand_variable(std::string& out, const VarSpec& spec, const TemplateValue& value,
                     const Operator& op) {
    // Lists and pairs are not empty here, since is_undefined has filtered those out.
    if (value.shape != TemplateValue::Shape::Text) {
        if (spec.explode)
            expand_exploded(out, spec, value, op);
        else
            expand_unexploded(out, spec, value, op);
        return;
    }
    if (op.named) {
        out.append(spec.name);
        if (value.text.empty()) {
            out.append(op.if_empty);
            return;
        }
        out.push_back('=');
    }
    // The value is cut before it is encoded, so a prefix never splits a percent triplet that
    // encoding adds.
    encode(out, spec.prefix ? character_prefix(value.text, spec.prefix) : value.text, op);
}

// One expression, the text between its braces. False when it is malformed.
bool expand_expression(std::string& out, std::string_view expression,
                       const TemplateVariables& variables) {
    if (expression.empty() || kReservedOperators.find(expression[0]) != std::string_view::npos)
        return false;
    const Operator* op = &kSimple;
    for (const Operator& candidate : kOperators) {
        if (candidate.symbol == expression[0]) {
            op = &candidate;
            expression.remove_prefix(1);
            break;
        }
    }
    // Every varspec is checked before anything is written, so that whether
    // a template is accepted never depends on the variables.
    std::vector<VarSpec> specs;
    while (true) {
        size_t comma = expression.find(',');
        // Without a comma, substr takes all that is left. An empty spec fails, which refuses "{+}"
        // and "{a,}".
        std::optional<VarSpec> spec = parse_varspec(expression.substr(0, comma));
        if (!spec)
            return false;
        specs.push_back(*spec);
        if (comma == std::string_view::npos)
            break;
        expression.remove_prefix(comma + 1);
    }
    bool first = true;
    for (const VarSpec& spec : specs) {
        // The name is looked up as written, its percent triplets not decoded. A name listed twice
        // is expanded twice.
        auto found = variables.find(absl::string_view(spec.name.data(), spec.name.size()));
        if (found == variables.end() || is_undefined(found->second))
            continue;
        // Depends on what has been written, not on the position in the list: "{?x,y}" with only y
        // set to 1 gives "?y=1", and with neither set gives nothing.
        if (first)
            out.append(op->first);
        else
            out.push_back(op->separator);
        first = false;
        expand_variable(out, spec, found->second, *op);
    }
    return true;
}

} // namespace

std::optional<std::string> expand_uri_template(std::string_view pattern,
                                               const TemplateVariables& variables) {
    std::string out;
    out.reserve(pattern.size() + 16);
    size_t literal_start = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Closing braces of expressions are jumped over below, so one met here has no opening
        // brace.
        if (pattern[i] == '}')
            return std::nullopt;
        if (pattern[i] != '{')
            continue;
        encode_keeping_reserved(out, pattern.substr(literal_start, i - literal_start));
        // Searching for both braces finds a nested "{" before the closing one, and the template is
        // refused.
        size_t close = pattern.find_first_of("{}", i + 1);
        if (close == std::string_view::npos || pattern[close] == '{')
            return std::nullopt;
        if (!expand_expression(out, pattern.substr(i + 1, close - i - 1), variables))
            return std::nullopt;
        // The loop's own step then moves past the closing brace, where the next literal starts.
        i = close;
        literal_start = close + 1;
    }
    // The text after the last expression, or the whole pattern when it has none.
    encode_keeping_reserved(out, pattern.substr(literal_start));
    return out;
}

} // namespace tevo::stdlib::net_url
