#include "runtime/stdlib/time/zone_file_tail.h"

#include "runtime/platform/file_io.h"

#include <string_view>

namespace tevo::stdlib::time {

namespace {

// The database's files are a few kilobytes.
constexpr size_t kLargestZoneFile = 1 << 20;
constexpr size_t kHeaderSize = 44;

uint64_t big_endian(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// A header's counts, in its order: UT/local indicators, standard/wall
// indicators, leap seconds, transitions, local time types, abbreviation
// bytes.
struct Counts {
    uint64_t ut_indicators, standard_indicators, leap_seconds, transitions, types,
        abbreviation_bytes;

    static std::optional<Counts> of_header(std::string_view bytes, size_t at) {
        if (bytes.size() < at + kHeaderSize || bytes.substr(at, 4) != "TZif")
            return std::nullopt;
        auto count = [&](size_t index) { return big_endian(bytes, at + 20 + 4 * index, 4); };
        return Counts{count(0), count(1), count(2), count(3), count(4), count(5)};
    }

    // The bytes of the data block after the header, with times of
    // `time_size` bytes.
    uint64_t data_size(uint64_t time_size) const {
        return transitions * (time_size + 1) + types * 6 + abbreviation_bytes +
               leap_seconds * (time_size + 4) + standard_indicators + ut_indicators;
    }
};

} // namespace

std::optional<ZoneFileTail> read_zone_file_tail(const std::string& path) {
    std::string bytes;
    if (platform::read_whole_file(path, bytes, kLargestZoneFile) != 0)
        return std::nullopt;
    // A version 1 block, then the same data with 64-bit times under a
    // header of its own, then the footer between two newlines.
    std::optional<Counts> first = Counts::of_header(bytes, 0);
    if (!first || bytes[4] < '2')
        return std::nullopt;
    size_t second_at = kHeaderSize + first->data_size(4);
    std::optional<Counts> second =
        second_at < bytes.size() ? Counts::of_header(bytes, second_at) : std::nullopt;
    if (!second || second->transitions == 0)
        return std::nullopt;
    size_t footer_at = second_at + kHeaderSize + second->data_size(8);
    if (footer_at >= bytes.size() || bytes[footer_at] != '\n')
        return std::nullopt;
    size_t footer_end = bytes.find('\n', footer_at + 1);
    if (footer_end == std::string::npos)
        return std::nullopt;
    std::optional<PosixZoneRule> rule = PosixZoneRule::parse(
        std::string_view(bytes).substr(footer_at + 1, footer_end - footer_at - 1));
    if (!rule)
        return std::nullopt;
    size_t last_at = second_at + kHeaderSize + (second->transitions - 1) * 8;
    auto last = static_cast<CalendarSeconds>(big_endian(bytes, last_at, 8));
    return ZoneFileTail{last, std::move(*rule)};
}

} // namespace tevo::stdlib::time
