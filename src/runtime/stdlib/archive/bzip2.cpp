// bzip2 files through libbz2: streams read one after another, one stream
// written.

#include "runtime/stdlib/archive/byte_sink.h"
#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/decompressed_source.h"
#include "runtime/stdlib/archive/deflate.h"

#include <algorithm>
#include <bzlib.h>
#include <fmt/format.h>

namespace tevo::stdlib::archive {

namespace {

// The byte after these three is the block size digit, which differs between streams, so it is left
// out of the comparison.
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
    // The qualifier reaches the constant above; inside the class the bare name would mean the
    // member being declared.
    static constexpr std::string_view kMagic = archive::kMagic;
    static constexpr std::string_view kTruncated = "bzip2 data ends inside a stream";

    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() { end(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    bool ready() const { return m_ready; }
    // Makes one libbz2 call and moves `input`, `out` and `room` past what it used. With 10 bytes
    // offered and 4 left in avail_in, 6 are dropped from `input`. The clamps keep both counts
    // within libbz2's 32-bit fields.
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
        // `more` also covers a call that moved nothing; DecompressedSource compares sizes before
        // and after to tell that input ran out.
        return m_status == BZ_OK ? DecodeStep::more : DecodeStep::failed;
    }
    // A libbz2 stream cannot be reused once it has ended, so the old one is released before a new
    // one starts. The position in the input is held by the caller and is not affected.
    bool restart() {
        end();
        return start();
    }
    // m_ready is tested first because after a failed restart m_status still holds the result of
    // the previous stream.
    std::string failure() const {
        return std::string(m_ready ? bzip2_error_text(m_status) : "bzip2 could not start");
    }

private:
    bool start() {
        // Zeroing leaves the allocator hooks null, which makes libbz2 use malloc and free, and
        // clears what the last stream left.
        m_stream = bz_stream{};
        m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
        return m_ready;
    }
    void end() {
        if (m_ready)
            BZ2_bzDecompressEnd(&m_stream);
        // Cleared so that the destructor does not release the stream a second time when a restart
        // fails after this.
        m_ready = false;
    }

    bz_stream m_stream{};
    bool m_ready = false;
    int m_status = BZ_OK;
};

// One stream, compressed as the bytes arrive.
class Bzip2Sink final : public CompressingSink {
public:
    // A constructor cannot return an error, so a failed start is kept in m_ready and reported by
    // the first `run` that gets past it. The reserve only saves regrowth; m_out may still outgrow
    // it.
    explicit Bzip2Sink(size_t hint) {
        m_ready = BZ2_bzCompressInit(&m_stream, kBlockSize, 0, kWorkFactor) == BZ_OK;
        m_out.reserve(hint + 64);
    }
    ~Bzip2Sink() override {
        if (m_ready)
            BZ2_bzCompressEnd(&m_stream);
    }

    Result<void> write(std::string_view bytes) override { return run(bytes, BZ_RUN); }

    // BZ_FINISH flushes what libbz2 still holds, so the file is incomplete before this. The buffer
    // is moved out, which makes this the last call on the sink.
    Result<std::string> close() override {
        TRY(run({}, BZ_FINISH));
        return std::move(m_out);
    }

private:
    Result<void> run(std::string_view data, int action) {
        if (!m_ready)
            return encode_failed("bzip2 could not start");
        // libbz2 takes a run without input for a fault.
        if (action == BZ_RUN && data.empty())
            return {};
        char window[1 << 16];
        for (;;) {
            size_t in_now = std::min(data.size(), kZlibChunk);
            m_stream.next_in = const_cast<char*>(data.data());
            m_stream.avail_in = static_cast<unsigned>(in_now);
            m_stream.next_out = window;
            m_stream.avail_out = sizeof window;
            // The caller's action goes with the last piece only; earlier pieces are plain runs. A
            // 2.5 GiB write is offered as 1, 1 and 0.5 GiB if libbz2 takes each piece whole.
            int status = BZ2_bzCompress(&m_stream, in_now == data.size() ? action : BZ_RUN);
            data.remove_prefix(in_now - m_stream.avail_in);
            m_out.append(window, sizeof window - m_stream.avail_out);
            if (status == BZ_STREAM_END)
                return {};
            if (status != BZ_RUN_OK && status != BZ_FINISH_OK)
                return encode_failed("bzip2 compression failed");
            // Output may still be pending inside libbz2 here; later calls collect it. A finish
            // does not stop here but loops until BZ_STREAM_END.
            if (action == BZ_RUN && data.empty())
                return {};
        }
    }

    bz_stream m_stream{};
    bool m_ready = false;
    std::string m_out;
};

} // namespace

std::unique_ptr<CompressingSink> bzip2_sink(size_t hint) {
    return std::make_unique<Bzip2Sink>(hint);
}

std::unique_ptr<ByteSource> bunzip2_source(std::string_view bytes, DecodeBudget& budget) {
    return std::make_unique<DecompressedSource<Bzip2Decoder>>(bytes, budget);
}

// The factor of 5 is only a first guess at the size, which read_all cuts to the remaining budget.
Result<std::string> bunzip2_bytes(std::string_view bytes, DecodeBudget& budget) {
    DecompressedSource<Bzip2Decoder> source(bytes, budget);
    return read_all(source, budget, bytes.size() * 5);
}

// A budget of `count` is enough, since read_prefix never asks for more than it still lacks. Damage
// within the prefix fails the call.
Result<std::string> bunzip2_prefix(std::string_view bytes, size_t count) {
    DecodeBudget budget(count);
    DecompressedSource<Bzip2Decoder> source(bytes, budget);
    return read_prefix(source, count);
}

// Empty data still gives a complete bzip2 stream: the write does nothing and `close` ends the
// stream.
Result<std::string> bzip2_bytes(std::string_view data) {
    std::unique_ptr<CompressingSink> sink = bzip2_sink(data.size() / 2);
    TRY(sink->write(data));
    return sink->close();
}

} // namespace tevo::stdlib::archive
