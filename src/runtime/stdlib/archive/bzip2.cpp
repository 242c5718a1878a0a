// bzip2 files through libbz2: streams read one after another, one stream
// written.

#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/deflate.h"
#include "runtime/stdlib/archive/decompressed_source.h"

#include <algorithm>
#include <bzlib.h>
#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

constexpr std::string_view kMagic = "BZh";
constexpr int kBlockSize = 9;
constexpr int kWorkFactor = 30;

std::string_view bzip2_error_text(int status) {
    switch (status) {
    case BZ_DATA_ERROR: return "invalid bzip2 data: corrupt stream";
    case BZ_DATA_ERROR_MAGIC: return "invalid bzip2 data: bad stream header";
    case BZ_MEM_ERROR: return "bzip2 ran out of memory";
    default: return "bzip2 failed";
    }
}

// bzip2 streams in libbz2's normal (not small-memory) mode.
class Bzip2Decoder {
public:
    static constexpr std::string_view kMagic = archive::kMagic;
    static constexpr std::string_view kTruncated = "bzip2 data ends inside a stream";

    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() { end(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    bool ready() const { return m_ready; }
    DecodeStep step(std::string_view& input, char*& out, size_t& room) {
        size_t in_now = std::min(input.size(), kZlibChunk);
        size_t out_now = std::min(room, kZlibChunk);
        m_stream.next_in = const_cast<char*>(input.data());
        m_stream.avail_in = static_cast<unsigned>(in_now);
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<unsigned>(out_now);
        m_status = BZ2_bzDecompress(&m_stream);
        input.remove_prefix(in_now - m_stream.avail_in);
        out += out_now - m_stream.avail_out;
        room -= out_now - m_stream.avail_out;
        if (m_status == BZ_STREAM_END)
            return DecodeStep::ended;
        return m_status == BZ_OK ? DecodeStep::more : DecodeStep::failed;
    }
    bool restart() {
        end();
        return start();
    }
    std::string failure() const { return std::string(m_ready ? bzip2_error_text(m_status) : "bzip2 could not start"); }

private:
    bool start() {
        m_stream = bz_stream{};
        m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
        return m_ready;
    }
    void end() {
        if (m_ready)
            BZ2_bzDecompressEnd(&m_stream);
        m_ready = false;
    }

    bz_stream m_stream{};
    bool m_ready = false;
    int m_status = BZ_OK;
};

} // namespace

std::unique_ptr<ByteSource> bunzip2_source(std::string_view bytes, DecodeBudget& budget) {
    return std::make_unique<DecompressedSource<Bzip2Decoder>>(bytes, budget);
}

Result<std::string> bunzip2_bytes(std::string_view bytes, DecodeBudget& budget) {
    DecompressedSource<Bzip2Decoder> source(bytes, budget);
    return read_all(source, std::min<uint64_t>(bytes.size() * 5, budget.remaining()));
}

Result<std::string> bunzip2_prefix(std::string_view bytes, size_t count) {
    DecodeBudget budget(count);
    DecompressedSource<Bzip2Decoder> source(bytes, budget);
    return read_prefix(source, count);
}

Result<std::string> bzip2_bytes(std::string_view data) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, kBlockSize, 0, kWorkFactor) != BZ_OK)
        return encode_failed("bzip2 could not start");
    // The documented worst case: 1% larger plus 600 bytes.
    std::string out(data.size() + data.size() / 100 + 601, '\0');
    char* next = out.data();
    int status = BZ_RUN_OK;
    for (;;) {
        size_t in_now = std::min(data.size(), kZlibChunk);
        size_t room = out.size() - static_cast<size_t>(next - out.data());
        size_t out_now = std::min(room, kZlibChunk);
        stream.next_in = const_cast<char*>(data.data());
        stream.avail_in = static_cast<unsigned>(in_now);
        stream.next_out = next;
        stream.avail_out = static_cast<unsigned>(out_now);
        bool last = in_now == data.size();
        status = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
        data.remove_prefix(in_now - stream.avail_in);
        next += out_now - stream.avail_out;
        if (status == BZ_STREAM_END || (status != BZ_RUN_OK && status != BZ_FINISH_OK))
            break;
    }
    BZ2_bzCompressEnd(&stream);
    if (status != BZ_STREAM_END)
        return encode_failed("bzip2 compression failed");
    out.resize(static_cast<size_t>(next - out.data()));
    return out;
}

} // namespace tevo::stdlib::archive
