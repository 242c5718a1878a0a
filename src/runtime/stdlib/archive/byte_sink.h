#pragma once

// Where a writer puts its bytes: a buffer, or a compressor that takes them
// as they come, so that a compressed tar is never held uncompressed.

#include "common/result.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::archive {

struct ArchiveEntry;

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(std::string_view bytes) = 0;
};

class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& out) : m_out(out) {}
    Result<void> write(std::string_view bytes) override {
        m_out.append(bytes);
        return {};
    }

private:
    std::string& m_out;
};

// A gzip member or a bzip2 stream, compressed as the bytes arrive;
// `close` ends it and hands back the file. `hint` guesses at its size.
class CompressingSink : public ByteSink {
public:
    virtual Result<std::string> close() = 0;
};

// The name is stored as given; the caller has refused one holding a NUL.
std::unique_ptr<CompressingSink> gzip_sink(std::optional<std::string_view> name, size_t hint);
std::unique_ptr<CompressingSink> bzip2_sink(size_t hint);

// The tar archive of the entries, written into a sink.
Result<void> encode_tar_into(const std::vector<ArchiveEntry>& entries, ByteSink& sink);

// The bytes the tar archive of the entries takes.
size_t tar_size(const std::vector<ArchiveEntry>& entries);

} // namespace tevo::stdlib::archive
