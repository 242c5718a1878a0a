// gzip files: members read through zlib's gzip framing, one after another;
// the one member we write has its header laid out here, field by field.

#include "runtime/stdlib/archive/byte_order.h"
#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/deflate.h"
#include "runtime/stdlib/archive/growing_output.h"
#include "runtime/stdlib/io/paths.h"

#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

constexpr std::string_view kMagic = "\x1F\x8B";
constexpr size_t kHeaderSize = 10;
constexpr uint8_t kFlagExtra = 0x04;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kOsUnknown = 255;
// zlib's window bits for a stream with gzip framing.
constexpr int kGzipWindow = 16 + MAX_WBITS;

// The FNAME field of the first header, when the header holds one.
std::optional<std::string> header_name(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || !bytes.starts_with(kMagic))
        return std::nullopt;
    auto flags = static_cast<uint8_t>(bytes[3]);
    size_t at = kHeaderSize;
    if (flags & kFlagExtra) {
        if (bytes.size() < kHeaderSize + 2)
            return std::nullopt;
        at = kHeaderSize + 2 + read_u16(bytes, kHeaderSize);
    }
    if (!(flags & kFlagName) || at >= bytes.size())
        return std::nullopt;
    size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos || end == at)
        return std::nullopt;
    return io::display_path(bytes.substr(at, end - at));
}

// Inflates member after member into at most `cap` bytes; `full` tells
// that the cap was reached, and nothing past it was inflated.
Result<std::string> inflate_members(std::string_view input, size_t cap, bool& full) {
    InflateStream stream(kGzipWindow);
    if (!stream.ready())
        return decode_failed("inflate could not start");
    GrowingOutput output(cap, input.size() * 4);
    char* next = output.begin();
    size_t room = 0;
    full = false;
    for (;;) {
        if (!output.make_room(next, room)) {
            full = true;
            break;
        }
        int status = stream.step(input, next, room);
        if (status == Z_STREAM_END) {
            // Another member follows only where its magic does; anything
            // else after a member is not gzip data and is left alone.
            if (!input.starts_with(kMagic))
                break;
            inflateReset(&stream.get());
            continue;
        }
        if (status == Z_OK)
            continue;
        if (status == Z_BUF_ERROR && room > 0)
            return decode_failed("gzip data ends inside a member");
        if (status != Z_BUF_ERROR)
            return decode_failed(fmt::format("invalid gzip data: {}", stream.message("corrupt stream")));
    }
    return output.take(next);
}

} // namespace

Result<Gunzipped> gunzip_bytes(std::string_view bytes, DecodeBudget& budget) {
    // One byte past what the budget allows shows that it would be passed.
    uint64_t cap = std::min<uint64_t>(budget.remaining(), SIZE_MAX - 1) + 1;
    bool full = false;
    std::string data = TRY(inflate_members(bytes, static_cast<size_t>(cap), full));
    if (full)
        return budget.exceeded();
    TRY(budget.take(data.size()));
    return Gunzipped{std::move(data), header_name(bytes)};
}

Result<std::string> gunzip_prefix(std::string_view bytes, size_t count) {
    bool full = false;
    return inflate_members(bytes, count, full);
}

Result<std::string> gzip_bytes(std::string_view data, std::optional<std::string_view> name) {
    if (name && name->find('\0') != std::string_view::npos)
        return encode_failed("a gzip file name cannot hold a NUL byte");
    std::string out;
    out.reserve(kHeaderSize + (name ? name->size() + 1 : 0) + data.size() / 2 + 64);
    out.append(kMagic);
    out.push_back(static_cast<char>(Z_DEFLATED));
    out.push_back(static_cast<char>(name ? kFlagName : 0));
    put_u32(out, 0); // MTIME
    out.push_back(0); // XFL
    out.push_back(static_cast<char>(kOsUnknown));
    if (name) {
        out.append(*name);
        out.push_back('\0');
    }
    TRY(deflate_raw_into(data, out));
    put_u32(out, crc32_of(data));
    put_u32(out, static_cast<uint32_t>(data.size()));
    return out;
}

} // namespace tevo::stdlib::archive
