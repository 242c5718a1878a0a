// Reading hash strings, and the cost caps a stored string must keep to.

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/password_hash.h"
#include "runtime/stdlib/secure/unpadded_base64.h"
#include "runtime/value/records.h"

#include <vector>

namespace tevo::stdlib::secure {

namespace {

using Params = absl::flat_hash_map<std::string, std::string>;

// Keeps empty pieces, so there is one more piece than there are separators: "$a$b" gives "", "a"
// and "b", and an empty text gives one empty piece. The pieces are views into the text and must
// not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The caps of within_verify_caps.
constexpr uint64_t kMaxPbkdf2Iterations = 10'000'000;
constexpr uint64_t kMaxArgon2Iterations = 16;
constexpr uint64_t kMaxArgon2Parallelism = 64;
constexpr uint64_t kMaxScryptParallelism = 16;
constexpr uint64_t kMaxStoredLength = 1024;

} // namespace

// One bad piece fails the whole list: each needs a key and a value that are not empty, so an empty
// list or a trailing comma gives nothing. Only the first "=" splits, so "a=b=c" reads as key "a"
// with value "b=c". A repeated key keeps its last value.
std::optional<Params> parse_param_list(std::string_view text) {
    Params params;
    for (std::string_view piece : split(text, ',')) {
        size_t equals = piece.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size())
            return std::nullopt;
        params.insert_or_assign(std::string(piece.substr(0, equals)),
                                std::string(piece.substr(equals + 1)));
    }
    return params;
}

// Takes decimal digits after at most one "+", so "+16" and "016" both read as 16, while "+", "-1"
// and " 1" give nothing. A missing key and a bad number look the same to the caller.
std::optional<uint64_t> parse_usize_param(const Params& params, std::string_view key) {
    auto found = params.find(absl::string_view(key.data(), key.size()));
    if (found == params.end())
        return std::nullopt;
    std::string_view text = found->second;
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, which would otherwise wrap silently. With value
        // 1844674407370955161, digit 5 passes and gives exactly UINT64_MAX; digit 6 lowers the
        // limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<uint64_t> ParsedPasswordHash::number(std::string_view name) const {
    const Value* value = entry(parameters, name);
    if (!value || !value->is_number())
        return std::nullopt;
    double number = value->as_number();
    // The negated comparison also turns away NaN. The bound of 2^64 has to come before the cast,
    // because converting a double that does not fit in uint64_t is undefined; the round trip then
    // refuses fractions.
    if (!(number >= 0) || number >= 18446744073709551616.0 ||
        static_cast<double>(static_cast<uint64_t>(number)) != number)
        return std::nullopt;
    return static_cast<uint64_t>(number);
}

// The string must start with "$", which makes the first piece empty. The piece count, the name and
// the version then choose a layout, and the shared code below it reads parameters, salt and
// derived bytes the same way for each algorithm.
std::optional<ParsedPasswordHash> parse_password_hash(std::string_view text) {
    std::vector<std::string_view> pieces = split(text, '$');
    if (pieces.empty() || !pieces[0].empty())
        return std::nullopt;

    // What differs between the string formats. Its views point into the text being parsed, and its
    // key pairs translate the short keys of the string into the option names that number() looks
    // up.
    struct Layout {
        PasswordAlgorithm algorithm;
        std::string_view params, salt, derived;
        base64::Alphabet alphabet;
        // (parameter key in the string, option name)
        std::vector<std::pair<std::string_view, std::string_view>> required;
    };
    std::optional<Layout> layout;
    // An scrypt string has no version piece and so splits into five: "", name, parameters, salt,
    // derived. The other two carry a version, which must match exactly, and split into six.
    if (pieces.size() == 5 && pieces[1] == "scrypt")
        layout = Layout{PasswordAlgorithm::scrypt,
                        pieces[2],
                        pieces[3],
                        pieces[4],
                        base64::Alphabet::UrlSafe,
                        {{"ln", "log_n"}, {"r", "r"}, {"p", "p"}, {"l", "length"}}};
    else if (pieces.size() == 6 && pieces[1] == "argon2id" && pieces[2] == "v=19")
        layout = Layout{PasswordAlgorithm::argon2id,
                        pieces[3],
                        pieces[4],
                        pieces[5],
                        base64::Alphabet::Standard,
                        {{"m", "memory"}, {"t", "iterations"}, {"p", "parallelism"}}};
    else if (pieces.size() == 6 && pieces[1] == "tevo-pbkdf2-sha256" && pieces[2] == "v=1")
        layout = Layout{PasswordAlgorithm::pbkdf2_sha256,
                        pieces[3],
                        pieces[4],
                        pieces[5],
                        base64::Alphabet::UrlSafe,
                        {{"i", "iterations"}, {"l", "length"}}};
    if (!layout)
        return std::nullopt;

    std::optional<Params> params = parse_param_list(layout->params);
    if (!params)
        return std::nullopt;
    auto* table = new DictBuffer();
    Value parameters = make_dict(Kind::Dict, table);
    // Each listed key must be there and be a number; keys outside the list are ignored. Values are
    // stored as doubles, so those above 2^53 may be rounded.
    for (auto [key, option] : layout->required) {
        std::optional<uint64_t> value = parse_usize_param(*params, key);
        if (!value)
            return std::nullopt;
        table->entries.insert_or_assign(std::string(option),
                                        Value::number(static_cast<double>(*value)));
    }
    std::optional<std::string> salt = base64_decode(layout->salt, layout->alphabet);
    std::optional<std::string> derived = base64_decode(layout->derived, layout->alphabet);
    if (!salt || !derived)
        return std::nullopt;
    // The argon2id parameters read here have no length key, so the length comes from the decoded
    // bytes. within_verify_caps needs a "length" entry for every algorithm.
    if (layout->algorithm == PasswordAlgorithm::argon2id)
        table->entries.insert_or_assign("length",
                                        Value::number(static_cast<double>(derived->size())));
    return ParsedPasswordHash{layout->algorithm, std::move(*salt),
                              SecretBuffer(std::move(*derived)), std::move(parameters)};
}

// The caps are inclusive, and a parameter that is missing or not a whole number fails just like
// one that is too large.
bool within_verify_caps(const ParsedPasswordHash& parsed) {
    auto at_most = [&](std::string_view name, uint64_t cap) {
        std::optional<uint64_t> value = parsed.number(name);
        return value && *value <= cap;
    };
    if (!at_most("length", kMaxStoredLength))
        return false;
    switch (parsed.algorithm) {
    case PasswordAlgorithm::pbkdf2_sha256: return at_most("iterations", kMaxPbkdf2Iterations);
    case PasswordAlgorithm::argon2id:
        return at_most("memory", kMaxArgon2MemoryKib) &&
               at_most("iterations", kMaxArgon2Iterations) &&
               at_most("parallelism", kMaxArgon2Parallelism);
    case PasswordAlgorithm::scrypt: {
        std::optional<uint64_t> log_n = parsed.number("log_n");
        std::optional<uint64_t> r = parsed.number("r");
        // Keeping log_n below 31 keeps the shift below within the width of the type. An r of zero
        // would pass the comparison there, so it is refused here.
        if (!log_n || !r || *log_n >= 31 || *r == 0 || !at_most("p", kMaxScryptParallelism))
            return false;
        // Means 128 * r * 2^log_n <= kMaxScryptBuffer, rearranged so that a huge r cannot overflow
        // a product. The division binds tighter than the shift. For example, log_n 15 with r 8
        // needs a cap of at least 32 MiB.
        return *r <= kMaxScryptBuffer / 128 >> *log_n;
    }
    }
    return false;
}

} // namespace tevo::stdlib::secure
