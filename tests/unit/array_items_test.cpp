// An Array's items against a vector that does the same changes, through
// the sizes where a block stops being the allocator's and becomes a
// mapping of its own; and the counts of the records the items hold, which
// moving values as bytes must leave as they were.

#include "runtime/value/array_items.h"
#include "runtime/value/records.h"
#include "runtime/value/value_blocks.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tevo {
namespace {

constexpr size_t kMappedCount = value_blocks::kMappedBytes / sizeof(Value);

// A text long enough to live in a record, so that a lost or doubled count
// shows.
Value record_text(size_t n) {
    return Value::string("a text held in a record, number " + std::to_string(n));
}

void expect_same(const ArrayItems& items, const std::vector<Value>& reference) {
    ASSERT_EQ(items.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_TRUE(items[i].strict_eq(reference[i])) << "at " << i;
}

TEST(ArrayItems, RandomChangesAgreeWithAVectorAcrossTheMappedSize) {
    std::mt19937 random(7);
    ArrayItems items;
    std::vector<Value> reference;
    auto draw = [&](size_t bound) { return static_cast<size_t>(random() % (bound + 1)); };
    for (int step = 0; step < 4000; ++step) {
        size_t choice = random() % 10;
        if (choice < 5) {
            // Runs of pushes carry the size past the mapped one and back.
            size_t run = draw(kMappedCount / 16);
            for (size_t i = 0; i < run; ++i) {
                Value value = i % 3 ? Value::number(double(step)) : record_text(i);
                items.push_back(value);
                reference.push_back(value);
            }
        } else if (choice == 5 && !reference.empty()) {
            size_t at = draw(reference.size() - 1);
            size_t count = draw(std::min<size_t>(reference.size() - at, 64));
            items.erase(items.begin() + at, items.begin() + at + count);
            reference.erase(reference.begin() + at, reference.begin() + at + count);
        } else if (choice == 6) {
            size_t at = draw(reference.size());
            std::vector<Value> more(draw(40), record_text(step));
            items.insert(items.begin() + at, more.begin(), more.end());
            reference.insert(reference.begin() + at, more.begin(), more.end());
        } else if (choice == 7) {
            size_t at = draw(reference.size());
            items.insert(items.begin() + at, record_text(step));
            reference.insert(reference.begin() + at, record_text(step));
        } else if (choice == 8) {
            size_t count = draw(reference.size() + 100);
            items.resize(count);
            reference.resize(count);
        } else if (!reference.empty()) {
            items.pop_back();
            reference.pop_back();
        }
        if (reference.size() > 2 * kMappedCount) {
            items.clear();
            reference.clear();
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(items, reference)) << "step " << step;
    }
}

TEST(ArrayItems, CountsOfHeldRecordsSurviveGrowingCopyingAndDropping) {
    Value held = record_text(0);
    HeapObject* record = held.record();
    {
        ArrayItems items;
        for (size_t i = 0; i < 2 * kMappedCount; ++i)
            items.push_back(i % 1000 ? Value::boolean(true) : held);
        size_t copies = (2 * kMappedCount + 999) / 1000;
        EXPECT_EQ(record->strong_count(), 1 + copies);

        ArrayItems copy = items;
        EXPECT_EQ(record->strong_count(), 1 + 2 * copies);
        copy.erase(copy.begin(), copy.begin() + 1);
        EXPECT_EQ(record->strong_count(), 2 * copies);
        EXPECT_TRUE(items[0].strict_eq(held));

        ArrayItems moved = std::move(copy);
        EXPECT_TRUE(copy.empty());
        items = std::move(moved);
        EXPECT_EQ(record->strong_count(), copies);
        // The copies left lie at 999, 1999 and so on.
        items.resize(kMappedCount / 2);
        EXPECT_EQ(record->strong_count(), 1 + kMappedCount / 2 / 1000);
    }
    EXPECT_EQ(record->strong_count(), 1u);
}

TEST(ArrayItems, AnArrayBuiltOnePushAtATimeKeepsEveryValueInOrder) {
    Value array = make_array(Kind::Array, {});
    size_t count = 3 * kMappedCount + 5;
    for (size_t i = 0; i < count; ++i)
        mutable_array_items(array).push_back(Value::number(double(i)));
    const ArrayItems& items = array_items(array);
    ASSERT_EQ(items.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(items[i].as_number(), double(i));
}

} // namespace
} // namespace tevo
