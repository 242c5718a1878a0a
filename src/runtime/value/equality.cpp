// Strict equality as a walk over an explicit stack of open comparisons.
//
// Each open comparison is a frame over two composites of the same shape.
// A frame hands out its child pairs one at a time; a child pair of
// composites opens a frame of its own, whose answer comes back to the
// frame below it. Set and Bag frames match each left element against the
// right elements of the same hash, trying the next candidate when one
// turns out unequal, so their comparison is hashed rather than quadratic.

#include "runtime/value/equality.h"

#include "runtime/value/records.h"

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tevo {

namespace {

// Follows weak forms and shared cells to the value they stand for.
Value plain_of(const Value& v) {
    if (is_weak_form(v.kind()))
        return plain_of(v.resolve_weak_value());
    if (v.is(Kind::Cell))
        return plain_of(cell_content(v));
    return v;
}

bool is_array_kind(Kind k) {
    return k == Kind::Array || k == Kind::ReadOnlyArray;
}
bool is_dict_kind(Kind k) {
    return k == Kind::Dict || k == Kind::ReadOnlyDict;
}

enum class Outcome : uint8_t { Equal, Unequal, Pending };

Outcome outcome_of(bool equal) {
    return equal ? Outcome::Equal : Outcome::Unequal;
}

enum class Shape : uint8_t { Sequence, Dict, PairList, Pair, Set, Bag };

struct Frame {
    Shape shape;
    Value left;
    Value right;
    // The left position in hand (sequences, pair lists, Set and Bag) or
    // whether the value was handed out (Pair).
    size_t next = 0;
    DictTable::const_iterator entry; // Dict
    // Set and Bag: the right positions ordered by hash, the candidates for
    // the left element in hand, and (Bag) the right positions matched.
    std::vector<std::pair<uint64_t, uint32_t>> by_hash;
    size_t candidate = 0;
    size_t candidates_end = 0;
    bool matching = false;
    std::vector<bool> used;
};

class EqualityWalk {
public:
    bool run(const Value& left, const Value& right) {
        Outcome outcome = begin(left, right);
        std::optional<bool> answer;
        while (outcome == Outcome::Pending || !m_frames.empty()) {
            if (outcome != Outcome::Pending) {
                close_top();
                if (m_frames.empty())
                    break;
                answer = outcome == Outcome::Equal;
            }
            outcome = step(answer);
            answer.reset();
        }
        return outcome == Outcome::Equal;
    }

private:
    // Compares two values as far as that is possible without opening a
    // frame; a pair of composites opens one and answers Pending.
    Outcome begin(const Value& left_in, const Value& right_in) {
        Value left = plain_of(left_in);
        Value right = plain_of(right_in);
        switch (left.kind()) {
        case Kind::Null: return outcome_of(right.is_null());
        case Kind::Boolean:
            return outcome_of(right.is(Kind::Boolean) && right.as_boolean() == left.as_boolean());
        case Kind::Number:
            return outcome_of(right.is_number() && right.as_number() == left.as_number());
        case Kind::String:
        case Kind::BinaryString:
            return outcome_of(right.kind() == left.kind() && left.text() == right.text());
        case Kind::Regexp:
            return outcome_of(right.is(Kind::Regexp) &&
                              left.regexp().pattern == right.regexp().pattern &&
                              left.regexp().flags == right.regexp().flags);
        case Kind::Array:
        case Kind::ReadOnlyArray:
            if (!is_array_kind(right.kind()))
                return Outcome::Unequal;
            if (left.record() == right.record())
                return Outcome::Equal;
            return open_sized(Shape::Sequence, left, right, array_items(left).size(),
                              array_items(right).size());
        case Kind::Set:
        case Kind::Bag:
            if (right.kind() != left.kind())
                return Outcome::Unequal;
            return open_sized(left.is(Kind::Set) ? Shape::Set : Shape::Bag, left, right,
                              array_items(left).size(), array_items(right).size());
        case Kind::Dict:
        case Kind::ReadOnlyDict:
            if (!is_dict_kind(right.kind()))
                return Outcome::Unequal;
            if (left.record() == right.record())
                return Outcome::Equal;
            return open_sized(Shape::Dict, left, right, dict_buffer(left).entries.size(),
                              dict_buffer(right).entries.size());
        case Kind::PairList:
            if (!right.is(Kind::PairList))
                return Outcome::Unequal;
            return open_sized(Shape::PairList, left, right, pair_list_items(left).size(),
                              pair_list_items(right).size());
        case Kind::Pair:
            if (!right.is(Kind::Pair) || pair_record(left).key != pair_record(right).key)
                return Outcome::Unequal;
            return open(Shape::Pair, std::move(left), std::move(right));
        case Kind::NativeFunction:
        case Kind::NativeClass:
            return outcome_of(
                right.kind() == left.kind() &&
                (left.record() == right.record() || native_name(left) == native_name(right)));
        case Kind::CancellationSource:
        case Kind::CancellationToken:
            return outcome_of(
                (right.is(Kind::CancellationSource) || right.is(Kind::CancellationToken)) &&
                left.record() == right.record());
        case Kind::Ref:
        case Kind::AliasRef:
            return outcome_of((right.is(Kind::Ref) || right.is(Kind::AliasRef)) &&
                              left.record() == right.record());
        default: return outcome_of(right.kind() == left.kind() && left.record() == right.record());
        }
    }

    Outcome open_sized(Shape shape, Value& left, Value& right, size_t left_size,
                       size_t right_size) {
        if (left_size != right_size)
            return Outcome::Unequal;
        if (left_size == 0)
            return Outcome::Equal;
        return open(shape, std::move(left), std::move(right));
    }

    Outcome open(Shape shape, Value left, Value right) {
        // Met again inside its own comparison: whatever else differs is
        // found where it was first met.
        if (!m_open.insert({left.record(), right.record()}).second)
            return Outcome::Equal;
        Frame& frame = m_frames.emplace_back();
        frame.shape = shape;
        frame.left = std::move(left);
        frame.right = std::move(right);
        if (shape == Shape::Dict)
            frame.entry = dict_buffer(frame.left).entries.begin();
        if (shape == Shape::Set || shape == Shape::Bag)
            index_by_hash(frame);
        return Outcome::Pending;
    }

    void close_top() {
        const Frame& top = m_frames.back();
        m_open.erase({top.left.record(), top.right.record()});
        m_frames.pop_back();
    }

    static void index_by_hash(Frame& frame) {
        const auto& right = array_items(frame.right);
        frame.by_hash.reserve(right.size());
        for (size_t i = 0; i < right.size(); ++i)
            frame.by_hash.emplace_back(strict_hash(right[i]), static_cast<uint32_t>(i));
        std::sort(frame.by_hash.begin(), frame.by_hash.end());
        if (frame.shape == Shape::Bag)
            frame.used.assign(right.size(), false);
    }

    // Goes on with the top frame, given the answer for the child pair it
    // handed out last, if any.
    Outcome step(std::optional<bool> answer) {
        Frame& frame = m_frames.back();
        switch (frame.shape) {
        case Shape::Sequence: return step_sequence(frame, answer);
        case Shape::Dict: return step_dict(frame, answer);
        case Shape::PairList: return step_pair_list(frame, answer);
        case Shape::Pair:
            if (answer)
                return outcome_of(*answer);
            frame.next = 1;
            return begin(pair_record(frame.left).value, pair_record(frame.right).value);
        case Shape::Set:
        case Shape::Bag: return step_members(frame, answer);
        }
        return Outcome::Unequal;
    }

    // `frame` may move once `begin` opens a frame, so each step reads what
    // it needs before handing out a child and returns at once on Pending.
    Outcome step_sequence(Frame& frame, std::optional<bool> answer) {
        if (answer && !*answer)
            return Outcome::Unequal;
        const auto& left = array_items(frame.left);
        const auto& right = array_items(frame.right);
        while (frame.next < left.size()) {
            size_t i = frame.next++;
            Outcome outcome = begin(left[i], right[i]);
            if (outcome != Outcome::Equal)
                return outcome;
        }
        return Outcome::Equal;
    }

    Outcome step_dict(Frame& frame, std::optional<bool> answer) {
        if (answer && !*answer)
            return Outcome::Unequal;
        const auto& left = dict_buffer(frame.left).entries;
        const auto& right = dict_buffer(frame.right).entries;
        while (frame.entry != left.end()) {
            const auto& [key, value] = *frame.entry++;
            auto found = right.find(key);
            if (found == right.end())
                return Outcome::Unequal;
            Outcome outcome = begin(value, found->second);
            if (outcome != Outcome::Equal)
                return outcome;
        }
        return Outcome::Equal;
    }

    Outcome step_pair_list(Frame& frame, std::optional<bool> answer) {
        if (answer && !*answer)
            return Outcome::Unequal;
        const auto& left = pair_list_items(frame.left);
        const auto& right = pair_list_items(frame.right);
        while (frame.next < left.size()) {
            size_t i = frame.next++;
            if (left[i].first != right[i].first)
                return Outcome::Unequal;
            Outcome outcome = begin(left[i].second, right[i].second);
            if (outcome != Outcome::Equal)
                return outcome;
        }
        return Outcome::Equal;
    }

    // Every left element needs an equal right one; a Bag's right elements
    // are matched once each.
    Outcome step_members(Frame& frame, std::optional<bool> answer) {
        const auto& left = array_items(frame.left);
        const auto& right = array_items(frame.right);
        if (answer) {
            if (*answer) {
                matched(frame);
            } else {
                ++frame.candidate;
            }
        }
        for (;;) {
            if (!frame.matching) {
                if (frame.next == left.size())
                    return Outcome::Equal;
                uint64_t hash = strict_hash(left[frame.next]);
                auto [low, high] = std::equal_range(
                    frame.by_hash.begin(), frame.by_hash.end(), hash,
                    [](const auto& a, const auto& b) { return hash_of(a) < hash_of(b); });
                frame.candidate = size_t(low - frame.by_hash.begin());
                frame.candidates_end = size_t(high - frame.by_hash.begin());
                frame.matching = true;
            }
            if (frame.candidate == frame.candidates_end)
                return Outcome::Unequal;
            uint32_t position = frame.by_hash[frame.candidate].second;
            if (!frame.used.empty() && frame.used[position]) {
                ++frame.candidate;
                continue;
            }
            Outcome outcome = begin(left[frame.next], right[position]);
            if (outcome == Outcome::Pending)
                return outcome;
            if (outcome == Outcome::Equal)
                matched(frame);
            else
                ++frame.candidate;
        }
    }

    static void matched(Frame& frame) {
        if (!frame.used.empty())
            frame.used[frame.by_hash[frame.candidate].second] = true;
        frame.matching = false;
        ++frame.next;
    }

    static uint64_t hash_of(uint64_t hash) { return hash; }
    static uint64_t hash_of(const std::pair<uint64_t, uint32_t>& entry) { return entry.first; }

    std::vector<Frame> m_frames;
    absl::flat_hash_set<std::pair<const void*, const void*>> m_open;
};

} // namespace

bool strict_equal(const Value& left, const Value& right) {
    return EqualityWalk().run(left, right);
}

uint64_t strict_hash(const Value& value) {
    Value v = plain_of(value);
    const auto kind = static_cast<uint8_t>(v.kind());
    switch (v.kind()) {
    case Kind::Null: return absl::HashOf(kind);
    case Kind::Boolean: return absl::HashOf(kind, v.as_boolean());
    case Kind::Number: {
        double n = v.as_number();
        return absl::HashOf(kind, n == 0 ? 0.0 : n); // 0 and -0 are equal
    }
    case Kind::String:
    case Kind::BinaryString: return absl::HashOf(kind, v.text());
    case Kind::Regexp: return absl::HashOf(kind, v.regexp().pattern, v.regexp().flags);
    // Composites compare by content; their sizes must match to be equal.
    // An Array equals a read-only Array, and a Dict a read-only Dict.
    case Kind::Array:
    case Kind::ReadOnlyArray: return absl::HashOf(uint8_t(Kind::Array), array_items(v).size());
    case Kind::Set:
    case Kind::Bag: return absl::HashOf(kind, array_items(v).size());
    case Kind::Dict:
    case Kind::ReadOnlyDict:
        return absl::HashOf(uint8_t(Kind::Dict), dict_buffer(v).entries.size());
    case Kind::PairList: return absl::HashOf(kind, pair_list_items(v).size());
    case Kind::Pair: return absl::HashOf(kind, pair_record(v).key);
    case Kind::NativeFunction:
    case Kind::NativeClass: return absl::HashOf(kind, std::string_view(native_name(v)));
    // A source and its token are the same state.
    case Kind::CancellationSource:
    case Kind::CancellationToken:
        return absl::HashOf(uint8_t(Kind::CancellationSource), v.record());
    case Kind::Ref:
    case Kind::AliasRef: return absl::HashOf(uint8_t(Kind::Ref), v.record());
    default: return absl::HashOf(kind, v.record());
    }
}

} // namespace tevo
