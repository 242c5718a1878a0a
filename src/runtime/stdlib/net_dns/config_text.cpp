/*
 * Loads a configuration file whole and cuts its text into fields without copying them. The caller
 * must keep the text alive and unchanged for as long as it uses the fields.
 */
#include "runtime/stdlib/net_dns/config_text.h"

#include "runtime/platform/file_io.h"

namespace tevo::stdlib::net_dns {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::string bytes;
    if (platform::read_whole_file(path.string(), bytes) != 0)
        return std::nullopt;
    return bytes;
}

std::vector<std::vector<std::string_view>> config_lines(std::string_view text,
                                                        std::string_view comment_marks) {
    // The carriage return counts as a blank, so lines ending in CRLF give the same fields as lines
    // ending in LF.
    constexpr std::string_view kBlanks = " \t\r\f\v";
    std::vector<std::vector<std::string_view>> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // With no mark on the line the search gives npos and substr keeps the whole line. With "#"
        // as mark, "a b # c" leaves the fields "a" and "b".
        line = line.substr(0, line.find_first_of(comment_marks));
        std::vector<std::string_view> fields;
        size_t start = line.find_first_not_of(kBlanks);
        while (start != std::string_view::npos) {
            size_t stop = line.find_first_of(kBlanks, start);
            fields.push_back(line.substr(start, stop - start));
            start = stop == std::string_view::npos ? stop : line.find_first_not_of(kBlanks, stop);
        }
        if (!fields.empty())
            lines.push_back(std::move(fields));
    }
    return lines;
}

} // namespace tevo::stdlib::net_dns
