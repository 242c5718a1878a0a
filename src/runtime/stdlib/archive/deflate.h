#pragma once

// The deflate side of zlib as the zip and gzip codecs use it: raw streams
// (no zlib or gzip framing of zlib's own) and the CRC-32 both formats
// check.

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <zlib.h>

namespace tevo::stdlib::archive {

// Every written deflate stream uses this level.
inline constexpr int kDeflateLevel = 6;

// The most zlib is handed in one call, so that counts fit its 32-bit fields.
inline constexpr size_t kZlibChunk = size_t{1} << 30;

uint32_t crc32_of(std::string_view data);

// A raw deflate stream at kDeflateLevel, written as data arrives: what
// comes out is appended to the caller's buffer through a small window, so
// no room is set aside (or zero-filled) for the worst case.
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    Result<void> add(std::string_view data, std::string& out) { return run(data, Z_NO_FLUSH, out); }
    // Ends the stream.
    Result<void> finish(std::string& out) { return run({}, Z_FINISH, out); }

private:
    Result<void> run(std::string_view data, int flush, std::string& out);

    z_stream m_stream{};
    bool m_ready = false;
};

// A zlib inflate stream, ended when the holder goes. `window_bits` as
// inflateInit2 takes them: -15 raw, 31 gzip.
class InflateStream {
public:
    explicit InflateStream(int window_bits);
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool ready() const { return m_ready; }
    z_stream& get() { return m_stream; }
    // zlib's text for the last failure, or `fallback`.
    std::string_view message(std::string_view fallback) const {
        return m_stream.msg ? std::string_view(m_stream.msg) : fallback;
    }

    // One inflate call over at most kZlibChunk bytes of `input` into at most
    // kZlibChunk bytes of `out`; both move past what was used. zlib's status.
    int step(std::string_view& input, char*& out, size_t& room);

private:
    z_stream m_stream{};
    bool m_ready = false;
};

} // namespace tevo::stdlib::archive
