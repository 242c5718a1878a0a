// bzip2 files through libbz2: streams read one after another, one stream
// written.

#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/deflate.h"
#include "runtime/stdlib/archive/growing_output.h"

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

// A decompressing stream, ended when the holder goes.
class Decompressor {
public:
    Decompressor() { m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
    ~Decompressor() { end(); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    bool ready() const { return m_ready; }
    // Starts over for the next stream.
    bool restart() {
        end();
        m_stream = bz_stream{};
        m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
        return m_ready;
    }

    int step(std::string_view& input, char*& out, size_t& room) {
        size_t in_now = std::min(input.size(), kZlibChunk);
        size_t out_now = std::min(room, kZlibChunk);
        m_stream.next_in = const_cast<char*>(input.data());
        m_stream.avail_in = static_cast<unsigned>(in_now);
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<unsigned>(out_now);
        int status = BZ2_bzDecompress(&m_stream);
        input.remove_prefix(in_now - m_stream.avail_in);
        out += out_now - m_stream.avail_out;
        room -= out_now - m_stream.avail_out;
        return status;
    }

private:
    void end() {
        if (m_ready)
            BZ2_bzDecompressEnd(&m_stream);
        m_ready = false;
    }

    bz_stream m_stream{};
    bool m_ready = false;
};

// Decompresses stream after stream into at most `cap` bytes; `full` tells
// that the cap was reached, and nothing past it was decompressed.
Result<std::string> decompress_streams(std::string_view input, size_t cap, bool& full) {
    Decompressor stream;
    if (!stream.ready())
        return decode_failed("bzip2 could not start");
    GrowingOutput output(cap, input.size() * 5);
    char* next = output.begin();
    size_t room = 0;
    full = false;
    for (;;) {
        if (!output.make_room(next, room)) {
            full = true;
            break;
        }
        size_t input_before = input.size();
        int status = stream.step(input, next, room);
        if (status == BZ_STREAM_END) {
            if (!input.starts_with(kMagic))
                break;
            if (!stream.restart())
                return decode_failed("bzip2 could not start");
            continue;
        }
        if (status != BZ_OK)
            return decode_failed(bzip2_error_text(status));
        if (input.empty() && room > 0 && input_before == 0)
            return decode_failed("bzip2 data ends inside a stream");
    }
    return output.take(next);
}

} // namespace

Result<std::string> bunzip2_bytes(std::string_view bytes, DecodeBudget& budget) {
    uint64_t cap = std::min<uint64_t>(budget.remaining(), SIZE_MAX - 1) + 1;
    bool full = false;
    std::string data = TRY(decompress_streams(bytes, static_cast<size_t>(cap), full));
    if (full)
        return budget.exceeded();
    TRY(budget.take(data.size()));
    return data;
}

Result<std::string> bunzip2_prefix(std::string_view bytes, size_t count) {
    bool full = false;
    return decompress_streams(bytes, count, full);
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
