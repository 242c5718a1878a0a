/*
 * Cuts a URL text at its delimiters and returns the parts as a Dict. The parser keeps a view of
 * what is left and shortens it step by step: the scheme goes from the front, then the fragment and
 * the query from the back, and the remainder is a path or an authority with a path. The order of
 * these cuts decides which part owns a delimiter that occurs twice. Script values are made once
 * the cutting is done, when the query is also split into decoded parameters.
 */
#include "runtime/stdlib/net_url/url_parse.h"

#include "common/percent_coding.h"
#include "runtime/value/records.h"

#include <optional>

namespace tevo::stdlib::net_url {

using percent_coding::percent_decode;

namespace {

using Entries = absl::flat_hash_map<std::string, Value>;

Value text_or_null(std::optional<std::string_view> text) {
    return text ? Value::string(*text) : Value();
}

Value new_dict(Entries entries) {
    auto* buffer = new DictBuffer();
    buffer->entries = std::move(entries);
    return make_dict(Kind::Dict, buffer);
}

// Pieces between "&", each split at its first "=" and decoded; a later
// name replaces an earlier one. A "+" stays a plus sign.
Value query_params(std::string_view query) {
    Entries params;
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view piece = query.substr(0, end);
        // The check is needed because npos + 1 wraps to 0: the last piece would be taken again and
        // the loop would not end.
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (piece.empty())
            continue;
        // "a=1=2" gives "a" the value "1=2", and a lone "a" gets the empty text. Splitting before
        // decoding keeps an encoded "%3D" from acting as the separator.
        size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        params.insert_or_assign(percent_decode(name), Value::string(percent_decode(value)));
    }
    return new_dict(std::move(params));
}

// True for the empty text too, so "host:" gives the host "host" and an empty port.
bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

Value parse_url(std::string_view text) {
    std::optional<std::string_view> scheme, authority, userinfo, host, port, query, fragment;
    std::string_view path;
    std::string_view rest = text;

    // A scheme ends at the first "://" only when no query, fragment or path
    // begins before it: "/p?u=http://x" is a path with a query.
    if (size_t separator = rest.find("://"); separator < rest.find_first_of("?#/")) {
        scheme = rest.substr(0, separator);
        rest = rest.substr(separator + 3);
    }
    // Cut before the query, so a "?" after the "#" stays in the fragment: "/p#a?b" has the
    // fragment "a?b" and no query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }

    if (!rest.empty() && rest.front() == '/') {
        path = rest;
    } else {
        size_t slash = rest.find('/');
        authority = rest.substr(0, slash);
        // The path keeps its leading "/": it is where the authority ended.
        if (slash != std::string_view::npos)
            path = rest.substr(slash);
        std::string_view host_part = *authority;
        // The last "@" counts, so "a@b@host" has the userinfo "a@b".
        if (size_t at = host_part.rfind('@'); at != std::string_view::npos) {
            userinfo = host_part.substr(0, at);
            host_part = host_part.substr(at + 1);
        }
        // Digits must follow the last colon: "[::1]:80" gives port "80", while in "[::1]" the text
        // after it is "1]" and the whole stays the host.
        size_t colon = host_part.rfind(':');
        if (colon != std::string_view::npos && all_digits(host_part.substr(colon + 1))) {
            host = host_part.substr(0, colon);
            port = host_part.substr(colon + 1);
        } else {
            host = host_part;
        }
    }

    Entries entries;
    entries.reserve(10);
    entries.emplace("url", Value::string(text));
    entries.emplace("scheme", text_or_null(scheme));
    entries.emplace("authority", text_or_null(authority));
    entries.emplace("userinfo", text_or_null(userinfo));
    entries.emplace("host", text_or_null(host));
    entries.emplace("port", text_or_null(port));
    entries.emplace("path", Value::string(path));
    entries.emplace("query", text_or_null(query));
    entries.emplace("fragment", text_or_null(fragment));
    entries.emplace("query_params",
                    Value::into_shared_if_composite(query ? query_params(*query) : new_dict({})));
    return new_dict(std::move(entries));
}

} // namespace tevo::stdlib::net_url
