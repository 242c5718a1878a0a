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

Result<std::string> read_all(ByteSource& source, const DecodeBudget& budget, size_t hint) {
    // The bytes gather in blocks, each as large as all before it but never
    // larger than what the budget still allows, and are joined once at the
    // end. A single growing buffer would copy itself at every doubling and
    // could reserve twice the budget before the budget stops it; this way
    // a source that runs over holds no more than the budget when it fails.
    std::vector<std::string> full;
    std::string block;
    // Reserved room is only address space until it is written.
    block.reserve(std::min<uint64_t>(hint, budget.remaining()));
    uint64_t total = 0;
    for (;;) {
        if (block.size() == block.capacity()) {
            full.push_back(std::move(block));
            block = std::string();
            block.reserve(std::min<uint64_t>(std::max<uint64_t>(total, kChunk),
                                             std::max<uint64_t>(budget.remaining(), 1)));
        }
        std::string_view chunk =
            TRY(source.next(std::min(block.capacity() - block.size(), kChunk)));
        if (chunk.empty())
            break;
        block.append(chunk);
        total += chunk.size();
    }
    if (full.empty())
        return block;
    std::string out;
    out.reserve(total);
    for (std::string& piece : full) {
        out.append(piece);
        std::string().swap(piece);
    }
    out.append(block);
    return out;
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
