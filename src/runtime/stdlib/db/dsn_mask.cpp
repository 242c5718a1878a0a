#include "runtime/stdlib/db/dsn_mask.h"

#include "common/ascii.h"
#include "runtime/stdlib/db/mysql_url.h"

namespace tevo::stdlib::db {

namespace {

// The password of a URL in the text ("scheme://user:password@host"), as
// written.
std::string_view url_password(std::string_view text) {
    size_t scheme = text.find("://");
    if (scheme == std::string_view::npos)
        return {};
    size_t start = scheme + 3;
    size_t end = text.find_first_of("/?#", start);
    std::string_view authority =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return {};
    size_t colon = authority.substr(0, at).find(':');
    return colon == std::string_view::npos ? std::string_view()
                                           : authority.substr(colon + 1, at - colon - 1);
}

void replace_all(std::string& text, std::string_view secret) {
    if (secret.empty())
        return;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
}

} // namespace

std::string masked_dsn(std::string_view dsn) {
    std::string out(dsn);
    std::string lower = ascii::lowered(dsn);
    // A URL's password: scheme://user:password@host
    for (size_t scheme = lower.find("://"); scheme != std::string::npos;
         scheme = lower.find("://", scheme + 3)) {
        size_t start = scheme + 3;
        size_t end = lower.find_first_of("/?#", start);
        if (end == std::string::npos)
            end = lower.size();
        size_t at = lower.rfind('@', end);
        if (at == std::string::npos || at < start)
            continue;
        size_t colon = lower.find(':', start);
        if (colon == std::string::npos || colon > at)
            continue;
        out.replace(colon + 1, at - colon - 1, std::string(at - colon - 1, '\x01'));
    }
    // password=value pairs, in ";" lists and URL queries.
    for (size_t key = lower.find("password"); key != std::string::npos;
         key = lower.find("password", key + 8)) {
        size_t equals = key + 8;
        while (equals < lower.size() && lower[equals] == ' ')
            ++equals;
        if (equals >= lower.size() || lower[equals] != '=')
            continue;
        size_t end = lower.find_first_of(";&", equals);
        if (end == std::string::npos)
            end = lower.size();
        out.replace(equals + 1, end - equals - 1, std::string(end - equals - 1, '\x01'));
    }
    // Each masked stretch becomes "***".
    std::string shown;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\x01') {
            shown += out[i];
            continue;
        }
        while (i + 1 < out.size() && out[i + 1] == '\x01')
            ++i;
        shown += "***";
    }
    return shown;
}

std::string mask_secrets(std::string_view text, const DbTarget& target) {
    std::string shown(text);
    if (const std::string* password = target.param("password"))
        replace_all(shown, *password);
    std::string_view in_url = url_password(target.rest);
    replace_all(shown, in_url);
    if (std::optional<std::string> decoded = percent_decoded(in_url))
        replace_all(shown, *decoded);
    return shown;
}

} // namespace tevo::stdlib::db
