/*
 * Wraps zlib's raw compressor, its decompressor and its CRC-32, with the stream state released by
 * destructors. Compression loops inside one call until its input is used up or the stream ends;
 * decompression makes one zlib call per step and leaves the loop to the caller. Both record in a
 * flag whether zlib started, since a constructor cannot return an error.
 */
#include "runtime/stdlib/archive/deflate.h"

#include "runtime/stdlib/archive/codec.h"

#include <algorithm>

namespace tevo::stdlib::archive {

// crc32_z takes a size_t length, so large data needs no splitting.
uint32_t crc32_of(std::string_view data) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

Deflater::Deflater() {
    // Negative window bits select a raw stream without a zlib header or trailer.
    m_ready = deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8,
                           Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
    if (m_ready)
        deflateEnd(&m_stream);
}

Result<void> Deflater::run(std::string_view data, int flush, std::string& out) {
    if (!m_ready)
        return encode_failed("deflate could not start");
    char window[1 << 16];
    for (;;) {
        size_t in_now = std::min(data.size(), kZlibChunk);
        bool last_chunk = in_now == data.size();
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        m_stream.avail_in = static_cast<uInt>(in_now);
        m_stream.next_out = reinterpret_cast<Bytef*>(window);
        m_stream.avail_out = sizeof window;
        // The flush value waits for the last piece, as Z_FINISH tells zlib that no input follows.
        int status = deflate(&m_stream, last_chunk ? flush : Z_NO_FLUSH);
        data.remove_prefix(in_now - m_stream.avail_in);
        out.append(window, sizeof window - m_stream.avail_out);
        if (status == Z_STREAM_END)
            return {};
        // Z_BUF_ERROR only means that nothing could move. It occurs when the previous pass filled
        // the window exactly and no output is left.
        if (status != Z_OK && status != Z_BUF_ERROR)
            return encode_failed("deflate failed");
        // Done with this call once the input is in and the window was not
        // filled (zlib has nothing more to give until more input comes).
        if (data.empty() && m_stream.avail_out > 0 && flush == Z_NO_FLUSH)
            return {};
    }
}

InflateStream::InflateStream(int window_bits) {
    m_ready = inflateInit2(&m_stream, window_bits) == Z_OK;
}

InflateStream::~InflateStream() {
    if (m_ready)
        inflateEnd(&m_stream);
}

// The caller must have checked `ready` and must judge the status itself, including a Z_BUF_ERROR
// when no progress was possible.
int InflateStream::step(std::string_view& input, char*& out, size_t& room) {
    size_t in_now = std::min(input.size(), kZlibChunk);
    size_t out_now = std::min(room, kZlibChunk);
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = static_cast<uInt>(in_now);
    m_stream.next_out = reinterpret_cast<Bytef*>(out);
    m_stream.avail_out = static_cast<uInt>(out_now);
    int status = inflate(&m_stream, Z_NO_FLUSH);
    input.remove_prefix(in_now - m_stream.avail_in);
    out += out_now - m_stream.avail_out;
    room -= out_now - m_stream.avail_out;
    return status;
}

} // namespace tevo::stdlib::archive
