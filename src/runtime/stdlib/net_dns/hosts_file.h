#pragma once

// Answers from the hosts file, which A and AAAA lookups consult before
// they ask a name server.

#include "runtime/stdlib/net_dns/dns_record.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace tevo::stdlib::net_dns {

// The addresses of the family of `type` (A or AAAA) that the file lists
// for the name, compared without case and without a trailing ".", in
// file order without repeats; none when the file cannot be read.
std::vector<DnsRecord> hosts_file_records(const std::filesystem::path& hosts_file,
                                          std::string_view name, RecordType type);

} // namespace tevo::stdlib::net_dns
