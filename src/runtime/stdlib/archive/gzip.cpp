// gzip files: members read through zlib's gzip framing, one after another;
// the one member we write has its header laid out here, field by field.

#include "runtime/platform/paths.h"
#include "runtime/stdlib/archive/byte_order.h"
#include "runtime/stdlib/archive/byte_sink.h"
#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/decompressed_source.h"
#include "runtime/stdlib/archive/deflate.h"

#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

constexpr std::string_view kMagic = "\x1F\x8B";
// The fixed part of a header: magic 2, method 1, flags 1, time 4, extra flags 1, system 1.
constexpr size_t kHeaderSize = 10;
constexpr uint8_t kFlagExtra = 0x04;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kOsUnknown = 255;
// zlib's window bits for a stream with gzip framing.
constexpr int kGzipWindow = 16 + MAX_WBITS;

// The FNAME field of the first header, when the header holds one.
std::optional<std::string> header_name(std::string_view bytes) {
    // Guarantees that the flags byte at index 3 and the rest of the fixed part can be read.
    if (bytes.size() < kHeaderSize || !bytes.starts_with(kMagic))
        return std::nullopt;
    auto flags = static_cast<uint8_t>(bytes[3]);
    size_t at = kHeaderSize;
    // The extra field, when present, lies before the name: a two-byte length, then that many
    // bytes. A length of 6 puts the name at 10 + 2 + 6 = 18.
    if (flags & kFlagExtra) {
        if (bytes.size() < kHeaderSize + 2)
            return std::nullopt;
        at = kHeaderSize + 2 + read_u16(bytes, kHeaderSize);
    }
    // The extra field's length comes from the data, so the computed position may lie past the end.
    if (!(flags & kFlagName) || at >= bytes.size())
        return std::nullopt;
    size_t end = bytes.find('\0', at);
    // A name without its closing NUL, or with nothing before it, counts as no name.
    if (end == std::string_view::npos || end == at)
        return std::nullopt;
    return platform::display_path(bytes.substr(at, end - at));
}

// gzip members through zlib's own gzip framing, which checks each
// member's CRC-32 and length.
class GzipDecoder {
public:
    // The qualifier is needed: inside the class a bare kMagic would name this member itself.
    static constexpr std::string_view kMagic = archive::kMagic;
    static constexpr std::string_view kTruncated = "gzip data ends inside a member";

    bool ready() const { return m_stream.ready(); }
    DecodeStep step(std::string_view& input, char*& out, size_t& room) {
        // Z_BUF_ERROR only means that zlib could make no progress with the input or room it had,
        // so it asks for more just as Z_OK does. The other codes, apart from the end of a member,
        // are failures.
        int status = m_stream.step(input, out, room);
        if (status == Z_STREAM_END)
            return DecodeStep::ended;
        return status == Z_OK || status == Z_BUF_ERROR ? DecodeStep::more : DecodeStep::failed;
    }
    // Readies the same inflate state for a following member, keeping its gzip framing, without
    // allocating it anew.
    bool restart() { return inflateReset(&m_stream.get()) == Z_OK; }
    // When inflate was never set up there is no stream message to report, hence the separate text.
    std::string failure() const {
        return m_stream.ready()
                   ? fmt::format("invalid gzip data: {}", m_stream.message("corrupt stream"))
                   : "inflate could not start";
    }

private:
    InflateStream m_stream{kGzipWindow};
};

// One member: the header field by field, the deflate stream, the CRC-32
// and length of what was written.
class GzipSink final : public CompressingSink {
public:
    // Writes the whole header at once, so m_out already holds it before the first write. A name
    // must hold no NUL, which gzip_bytes checks before it builds the sink; nothing here does.
    GzipSink(std::optional<std::string_view> name, size_t hint) {
        // One byte more than the name for its NUL; the 64 covers the 8-byte trailer with some to
        // spare.
        m_out.reserve(kHeaderSize + (name ? name->size() + 1 : 0) + hint + 64);
        m_out.append(kMagic);
        m_out.push_back(static_cast<char>(Z_DEFLATED));
        m_out.push_back(static_cast<char>(name ? kFlagName : 0));
        // Zero means that no time is recorded, so the header depends on the name alone.
        put_u32(m_out, 0);  // MTIME
        m_out.push_back(0); // XFL
        m_out.push_back(static_cast<char>(kOsUnknown));
        if (name) {
            m_out.append(*name);
            m_out.push_back('\0');
        }
    }

    // The checksum and the length are taken from the bytes before compression, as the trailer
    // requires, and carry over from one call to the next.
    Result<void> write(std::string_view bytes) override {
        m_crc = static_cast<uint32_t>(
            crc32_z(m_crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
        m_length += bytes.size();
        return m_deflater.add(bytes, m_out);
    }

    Result<std::string> close() override {
        // The deflate stream must be complete before the trailer, which is the CRC-32 first and
        // then the length.
        TRY(m_deflater.finish(m_out));
        put_u32(m_out, m_crc);
        // The format keeps the length modulo 2^32, so data of 2^32 + 5 bytes stores 5.
        put_u32(m_out, static_cast<uint32_t>(m_length));
        // The buffer is moved out, so the sink is spent after this call.
        return std::move(m_out);
    }

private:
    std::string m_out;
    Deflater m_deflater;
    uint32_t m_crc = 0;
    uint64_t m_length = 0;
};

} // namespace

std::unique_ptr<CompressingSink> gzip_sink(std::optional<std::string_view> name, size_t hint) {
    return std::make_unique<GzipSink>(name, hint);
}

std::unique_ptr<ByteSource> gunzip_source(std::string_view bytes, DecodeBudget& budget) {
    return std::make_unique<DecompressedSource<GzipDecoder>>(bytes, budget);
}

Result<Gunzipped> gunzip_bytes(std::string_view bytes, DecodeBudget& budget) {
    DecompressedSource<GzipDecoder> source(bytes, budget);
    std::string data = TRY(read_all(source, budget, bytes.size() * 4));
    // The name comes from the first header only, even when the data was joined from several
    // members.
    return Gunzipped{std::move(data), header_name(bytes)};
}

Result<std::string> gunzip_prefix(std::string_view bytes, size_t count) {
    DecodeBudget budget(count);
    DecompressedSource<GzipDecoder> source(bytes, budget);
    return read_prefix(source, count);
}

Result<std::string> gzip_bytes(std::string_view data, std::optional<std::string_view> name) {
    // A NUL would end the name field early, and the rest of the name would then be read as deflate
    // data.
    if (name && name->find('\0') != std::string_view::npos)
        return encode_failed("a gzip file name cannot hold a NUL byte");
    // Half the data's size is only a guess for the reservation; the output may still grow past it.
    std::unique_ptr<CompressingSink> sink = gzip_sink(name, data.size() / 2);
    TRY(sink->write(data));
    return sink->close();
}

} // namespace tevo::stdlib::archive
