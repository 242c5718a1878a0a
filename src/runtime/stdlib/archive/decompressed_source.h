#pragma once

// A byte source over a decompressor whose output comes through a small
// window that stays in the cache. A decoder says what differs:
//
//   struct SomeDecoder {
//       static constexpr std::string_view kMagic;      // how a stream begins
//       static constexpr std::string_view kTruncated;  // the text when input ends inside one
//       bool ready() const;                             // false when it could not start
//       DecodeStep step(std::string_view& input, char*& out, size_t& room);
//       bool restart();                                 // for the next stream
//       std::string failure() const;                    // the text of the last failure
//   };

#include "runtime/stdlib/archive/byte_source.h"

#include <algorithm>

namespace tevo::stdlib::archive {

enum class DecodeStep { more, ended, failed };

template <typename Decoder>
class DecompressedSource final : public ByteSource {
public:
    DecompressedSource(std::string_view input, DecodeBudget& budget)
        : m_input(input), m_budget(budget), m_window(new char[kWindow]) {}

    Result<std::string_view> next(size_t max) override {
        if (!m_decoder.ready())
            return decode_failed(m_decoder.failure());
        char* out = m_window.get();
        size_t room = std::min(max, kWindow);
        while (room > 0 && !m_ended)
            TRY(step(out, room));
        size_t produced = static_cast<size_t>(out - m_window.get());
        TRY(m_budget.take(produced));
        return std::string_view(m_window.get(), produced);
    }

    Result<void> expect(uint64_t count) override {
        if (count > m_budget.remaining())
            return m_budget.exceeded();
        return {};
    }

    Result<void> finish() override {
        while (!m_ended)
            TRY(next(kWindow));
        return {};
    }

private:
    static constexpr size_t kWindow = size_t{1} << 18;

    Result<void> step(char*& out, size_t& room) {
        size_t input_before = m_input.size();
        size_t room_before = room;
        DecodeStep step = m_decoder.step(m_input, out, room);
        if (step == DecodeStep::failed)
            return decode_failed(m_decoder.failure());
        if (step == DecodeStep::ended) {
            if (!m_input.starts_with(Decoder::kMagic))
                m_ended = true;
            else if (!m_decoder.restart())
                return decode_failed(m_decoder.failure());
            return {};
        }
        // With room to write, a step that moves nothing wants input that
        // is not there.
        if (m_input.size() == input_before && room == room_before)
            return decode_failed(Decoder::kTruncated);
        return {};
    }

    std::string_view m_input;
    DecodeBudget& m_budget;
    Decoder m_decoder;
    std::unique_ptr<char[]> m_window;
    bool m_ended = false;
};

} // namespace tevo::stdlib::archive
