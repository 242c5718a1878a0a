/*
 * Answers A and AAAA lookups from a hosts file. The file is read and split again on each call,
 * lines that carry the wanted name are picked, and their addresses become records in file order,
 * without repeats. A file that cannot be read gives the same empty result as a name that is not
 * listed.
 */
#include "runtime/stdlib/net_dns/hosts_file.h"

#include "common/ascii.h"
#include "runtime/platform/ip_text.h"
#include "runtime/stdlib/net_dns/config_text.h"

#include <algorithm>
#include <arpa/inet.h>

namespace tevo::stdlib::net_dns {

namespace {

std::string_view without_trailing_dot(std::string_view name) {
    // One dot at most is dropped, so "host." equals "host" but "host.." does not.
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return name;
}

bool same_name(std::string_view a, std::string_view b) {
    a = without_trailing_dot(a);
    b = without_trailing_dot(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii::to_lower(x) == ascii::to_lower(y);
           });
}

// The address of a hosts line in the family of `type`, as text.
std::optional<std::string> address_of_family(std::string_view field, RecordType type) {
    // inet_pton needs a terminated string, which a view into the file's text is not.
    std::string address(field);
    if (type == RecordType::A) {
        platform::Ipv4Bytes bytes;
        // Writing the address anew from its bytes gives different spellings one text, so "::1" and
        // "0:0:0:0:0:0:0:1" count as the same address further down.
        if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1)
            return platform::ipv4_text(bytes);
    } else {
        platform::Ipv6Bytes bytes;
        if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1)
            return platform::ipv6_text(bytes);
    }
    return std::nullopt;
}

} // namespace

std::vector<DnsRecord> hosts_file_records(const std::filesystem::path& hosts_file,
                                          std::string_view name, RecordType type) {
    std::vector<DnsRecord> records;
    std::optional<std::string> text = read_file_bytes(hosts_file);
    if (!text || (type != RecordType::A && type != RecordType::AAAA))
        return records;
    // The fields are views into `text`, which has to outlive the loop.
    for (const std::vector<std::string_view>& fields : config_lines(*text, "#")) {
        // The first field is the address and the rest are names, so a line with fewer than two
        // fields names nothing.
        if (fields.size() < 2 ||
            std::none_of(fields.begin() + 1, fields.end(),
                         [&](std::string_view alias) { return same_name(alias, name); }))
            continue;
        // A line of the other family, or one whose first field is no address, is passed over and
        // the search goes on.
        std::optional<std::string> address = address_of_family(fields[0], type);
        if (!address)
            continue;
        bool seen = std::any_of(records.begin(), records.end(),
                                [&](const DnsRecord& record) { return record.text == *address; });
        if (!seen) {
            records.emplace_back();
            records.back().text = std::move(*address);
        }
    }
    return records;
}

} // namespace tevo::stdlib::net_dns
