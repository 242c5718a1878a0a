// Times the archive codecs on a tree of files: `archive_speed FORMAT DIR`
// reads every file under DIR (sorted by path), then encodes the members as
// FORMAT (zip or tar.gz) and decodes the result several times, and prints
// the best rates in MB of member data per second ("encode 12.3" and
// "decode 45.6").

#include "best_seconds.h"
#include "runtime/stdlib/archive/codec.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace tevo;
using namespace tevo::stdlib::archive;

namespace {

constexpr int kRounds = 5;

std::vector<ArchiveEntry> read_tree(const std::filesystem::path& root, size_t& total) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<ArchiveEntry> entries;
    total = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        total += data.size();
        entries.push_back(
            ArchiveEntry{std::filesystem::relative(file, root).string(), std::move(data)});
    }
    return entries;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: archive_speed zip|tar.gz DIR\n");
        return 2;
    }
    Result<ArchiveFormat> format = normalize_format(std::string_view(argv[1]));
    if (format.is_error()) {
        std::fprintf(stderr, "archive_speed: %s\n", format.error().message().c_str());
        return 2;
    }
    size_t total = 0;
    std::vector<ArchiveEntry> entries = read_tree(argv[2], total);
    Result<std::string> encoded = encode_archive(format.value(), entries);
    if (encoded.is_error()) {
        std::fprintf(stderr, "archive_speed: %s\n", encoded.error().message().c_str());
        return 1;
    }
    double encode_seconds =
        best_seconds(kRounds, [&] { (void)encode_archive(format.value(), entries); });
    double decode_seconds = best_seconds(
        kRounds, [&] { (void)decode_archive(encoded.value(), format.value(), std::nullopt); });
    double megabytes = static_cast<double>(total) / 1e6;
    std::printf("encode %.1f\ndecode %.1f\nsize %zu\n", megabytes / encode_seconds,
                megabytes / decode_seconds, encoded.value().size());
    return 0;
}
