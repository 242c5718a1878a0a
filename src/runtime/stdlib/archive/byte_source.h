#pragma once

// Where a reader takes its bytes from: a buffer in memory, or a
// decompressor that fills a small window on demand, so that a compressed
// tar is read member by member without ever holding the whole tar.

#include "common/result.h"
#include "runtime/stdlib/archive/codec.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::archive {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to `max` of the next bytes; fewer only where the data ends, none
    // after it. The view lasts until the next call.
    virtual Result<std::string_view> next(size_t max) = 0;

    // Succeeds when `count` more bytes may be there; otherwise fails
    // without reading: a buffer with fewer bytes left, or a decompressor
    // whose budget cannot cover them.
    virtual Result<void> expect(uint64_t count) = 0;

    // Reads past the end of what the reader wanted, so that a damaged
    // stream fails even where its damage lies after the data.
    virtual Result<void> finish() = 0;

    // Appends exactly `count` bytes to `out`, or fails with `short_text`
    // where the data ends first.
    Result<void> append(std::string& out, uint64_t count, std::string_view short_text);
};

// The bytes of a buffer.
class BufferSource final : public ByteSource {
public:
    explicit BufferSource(std::string_view bytes) : m_rest(bytes) {}
    Result<std::string_view> next(size_t max) override;
    Result<void> expect(uint64_t count) override;
    Result<void> finish() override { return {}; }

private:
    std::string_view m_rest;
};

// Whatever the gzip members or bzip2 streams of `bytes` decompress to,
// every byte taken from the budget. Members and streams follow one another
// as the gzip and bzip2 programs read them: a following one starts where
// the last ended and begins with the format's magic; bytes that do not are
// ignored.
std::unique_ptr<ByteSource> gunzip_source(std::string_view bytes, DecodeBudget& budget);
std::unique_ptr<ByteSource> bunzip2_source(std::string_view bytes, DecodeBudget& budget);

// Everything a source gives, in one buffer; `hint` is a guess at its size.
// Never more room is held than the budget the source takes from allows.
Result<std::string> read_all(ByteSource& source, const DecodeBudget& budget, size_t hint);
// At most the first `count` bytes.
Result<std::string> read_prefix(ByteSource& source, size_t count);

// The tar members a source holds (decode_tar over a buffer).
Result<std::vector<ArchiveEntry>> decode_tar_from(ByteSource& source);

} // namespace tevo::stdlib::archive
