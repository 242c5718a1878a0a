#pragma once

// Decompressing files that hold one compressed stream after another, as
// gzip members and bzip2 streams may: each following stream starts where
// the previous one ends and begins with the format's magic; bytes that do
// not are left alone. The output grows by doubling up to a cap.
//
// A decoder says what differs:
//
//   struct SomeDecoder {
//       static constexpr std::string_view kMagic;      // how a stream begins
//       static constexpr std::string_view kTruncated;  // the text when input ends inside one
//       bool ready() const;                             // false when it could not start
//       DecodeStep step(std::string_view& input, char*& out, size_t& room);
//       bool restart();                                 // for the next stream
//       std::string failure() const;                    // the text of the last failure
//   };

#include "runtime/stdlib/archive/codec.h"
#include "runtime/stdlib/archive/growing_output.h"

#include <string>
#include <string_view>

namespace tevo::stdlib::archive {

enum class DecodeStep { more, ended, failed };

// Decompresses stream after stream into at most `cap` bytes; `full` tells
// that the cap was reached, and nothing past it was decompressed.
template <typename Decoder>
Result<std::string> decompress_streams(std::string_view input, size_t cap, bool& full) {
    Decoder decoder;
    if (!decoder.ready())
        return decode_failed(decoder.failure());
    GrowingOutput output(cap, input.size() * 4);
    char* next = output.begin();
    size_t room = 0;
    full = false;
    for (;;) {
        if (!output.make_room(next, room)) {
            full = true;
            break;
        }
        size_t input_before = input.size();
        size_t room_before = room;
        DecodeStep step = decoder.step(input, next, room);
        if (step == DecodeStep::failed)
            return decode_failed(decoder.failure());
        if (step == DecodeStep::ended) {
            if (!input.starts_with(Decoder::kMagic))
                break;
            if (!decoder.restart())
                return decode_failed(decoder.failure());
            continue;
        }
        // With room to write, a step that moves nothing wants input that
        // is not there.
        if (input.size() == input_before && room == room_before)
            return decode_failed(Decoder::kTruncated);
    }
    return output.take(next);
}

// Everything the streams hold, taken from the budget.
template <typename Decoder>
Result<std::string> decompress_within(std::string_view input, DecodeBudget& budget) {
    // One byte past what the budget allows shows that it would be passed.
    uint64_t cap = std::min<uint64_t>(budget.remaining(), SIZE_MAX - 1) + 1;
    bool full = false;
    std::string data = TRY(decompress_streams<Decoder>(input, static_cast<size_t>(cap), full));
    if (full)
        return budget.exceeded();
    TRY(budget.take(data.size()));
    return data;
}

// At most the first `count` bytes.
template <typename Decoder>
Result<std::string> decompress_prefix(std::string_view input, size_t count) {
    bool full = false;
    return decompress_streams<Decoder>(input, count, full);
}

} // namespace tevo::stdlib::archive
