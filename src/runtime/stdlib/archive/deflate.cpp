#include "runtime/stdlib/archive/deflate.h"

#include "runtime/stdlib/archive/codec.h"

#include <algorithm>

namespace tevo::stdlib::archive {

uint32_t crc32_of(std::string_view data) {
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

Result<void> deflate_raw_into(std::string_view data, std::string& out) {
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return encode_failed("deflate could not start");
    size_t start = out.size();
    // One pass into room for the worst case; deflateBound covers it.
    out.resize(start + deflateBound(&stream, data.size()));
    char* next_out = out.data() + start;
    size_t room = out.size() - start;
    int status = Z_OK;
    while (status == Z_OK) {
        size_t in_now = std::min(data.size(), kZlibChunk);
        size_t out_now = std::min(room, kZlibChunk);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(in_now);
        stream.next_out = reinterpret_cast<Bytef*>(next_out);
        stream.avail_out = static_cast<uInt>(out_now);
        status = deflate(&stream, in_now == data.size() ? Z_FINISH : Z_NO_FLUSH);
        data.remove_prefix(in_now - stream.avail_in);
        next_out += out_now - stream.avail_out;
        room -= out_now - stream.avail_out;
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return encode_failed("deflate failed");
    out.resize(static_cast<size_t>(next_out - out.data()));
    return {};
}

InflateStream::InflateStream(int window_bits) {
    m_ready = inflateInit2(&m_stream, window_bits) == Z_OK;
}

InflateStream::~InflateStream() {
    if (m_ready)
        inflateEnd(&m_stream);
}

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
