#include "runtime/stdlib/db/mysql_url.h"

#include "common/ascii.h"

#include <charconv>
#include <fmt/format.h>

namespace tevo::stdlib::db {

namespace {} // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int high = i + 1 < text.size() ? ascii::hex_digit_value(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? ascii::hex_digit_value(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::variant<MysqlUrl, std::string> parse_mysql_url(std::string_view url) {
    constexpr std::string_view kScheme = "mysql://";
    if (!url.starts_with(kScheme))
        return std::string("the URL does not begin with mysql://");
    std::string_view rest = url.substr(kScheme.size());
    if (rest.find('#') != std::string_view::npos)
        return std::string("a fragment (#) is not allowed");
    std::string_view query;
    if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    std::string_view path;
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos)
        path = rest.substr(slash + 1);

    MysqlUrl parsed;
    std::string error;
    // Decodes one part into `target`; false, with `error` set, when it is
    // malformed.
    auto decode = [&error](auto& target, std::string_view part, std::string_view what) {
        std::optional<std::string> text = percent_decoded(part);
        if (!text)
            error = fmt::format("malformed percent escape in the {}", what);
        else
            target = std::move(*text);
        return text.has_value();
    };

    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = userinfo.find(':');
        if (!decode(parsed.user, userinfo.substr(0, colon), "user name"))
            return error;
        if (colon != std::string_view::npos &&
            !decode(parsed.password, userinfo.substr(colon + 1), "password"))
            return error;
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::string("an IPv6 address lacks its closing ]");
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::string("unexpected text after the host");
            port = after.substr(1);
        }
    } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!host.empty() && !decode(parsed.host, host, "host"))
        return error;
    if (!port.empty()) {
        unsigned number = 0;
        auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (fault != std::errc() || end != port.data() + port.size() || number == 0 ||
            number > 65535)
            return fmt::format("invalid port '{}'", port);
        parsed.port = number;
    }
    if (!path.empty() && !decode(parsed.database, path, "database name"))
        return error;

    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        size_t equals = pair.find('=');
        std::string key;
        std::string value;
        if (!decode(key, pair.substr(0, equals), "query"))
            return error;
        if (equals != std::string_view::npos && !decode(value, pair.substr(equals + 1), "query"))
            return error;
        if (key == "socket") {
            parsed.socket = std::move(value);
        } else if (key == "ssl-mode") {
            std::string mode = ascii::lowered(value);
            if (mode != "disabled" && mode != "preferred" && mode != "required" &&
                mode != "verify_ca" && mode != "verify_identity")
                return fmt::format("unknown ssl-mode '{}'", value);
            parsed.ssl_mode = std::move(mode);
        } else {
            return fmt::format("unsupported option '{}'", key);
        }
    }
    return parsed;
}

} // namespace tevo::stdlib::db
