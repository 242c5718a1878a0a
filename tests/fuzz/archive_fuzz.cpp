// The archive readers on any input: format detection, then every decoder,
// under a small decoding limit; and the round trip of what the zip reader
// reads: written again and read back, the members come out the same.

#include "runtime/stdlib/archive/codec.h"

#include <cstdint>
#include <cstdlib>

using namespace tevo;
using namespace tevo::stdlib::archive;

namespace {

constexpr uint64_t kFuzzDecodeLimit = uint64_t{1} << 20;

constexpr ArchiveFormat kFormats[] = {ArchiveFormat::zip,    ArchiveFormat::tar,
                                      ArchiveFormat::tar_gz, ArchiveFormat::tar_bz2,
                                      ArchiveFormat::gz,     ArchiveFormat::bz2};

bool same_entries(const std::vector<ArchiveEntry>& left, const std::vector<ArchiveEntry>& right) {
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].path != right[i].path || left[i].data != right[i].data)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)detect_format_from_bytes(bytes);
    for (ArchiveFormat format : kFormats) {
        Result<std::vector<ArchiveEntry>> entries =
            decode_archive(bytes, format, std::string("default"), DecodeBudget(kFuzzDecodeLimit));
        if (entries.is_error() || format != ArchiveFormat::zip)
            continue;
        Result<std::string> written = encode_archive(format, entries.value());
        if (written.is_error())
            continue; // a member without a name cannot be written
        Result<std::vector<ArchiveEntry>> again =
            decode_archive(written.value(), format, std::nullopt, DecodeBudget(kFuzzDecodeLimit));
        if (again.is_error() || !same_entries(entries.value(), again.value()))
            abort();
    }
    return 0;
}
