#include "runtime/stdlib/archive/byte_source.h"

#include <algorithm>

namespace tevo::stdlib::archive {

namespace {

constexpr size_t kChunk = size_t{1} << 18;

} // namespace

Result<void> ByteSource::append(std::string& out, uint64_t count, std::string_view short_text) {
    while (count > 0) {
        std::string_view chunk = TRY(next(static_cast<size_t>(std::min<uint64_t>(count, kChunk))));
        if (chunk.empty())
            return decode_failed(short_text);
        out.append(chunk);
        count -= chunk.size();
    }
    return {};
}

Result<std::string_view> BufferSource::next(size_t max) {
    std::string_view chunk = m_rest.substr(0, max);
    m_rest.remove_prefix(chunk.size());
    return chunk;
}

Result<void> BufferSource::expect(uint64_t count) {
    if (count > m_rest.size())
        return decode_failed("member data runs past the end of the archive");
    return {};
}

Result<std::string> read_all(ByteSource& source, size_t hint) {
    std::string out;
    // Reserved room is only address space until it is written.
    out.reserve(hint);
    for (;;) {
        std::string_view chunk = TRY(source.next(kChunk));
        if (chunk.empty())
            return out;
        out.append(chunk);
    }
}

Result<std::string> read_prefix(ByteSource& source, size_t count) {
    std::string out;
    while (out.size() < count) {
        std::string_view chunk = TRY(source.next(count - out.size()));
        if (chunk.empty())
            break;
        out.append(chunk);
    }
    return out;
}

} // namespace tevo::stdlib::archive
