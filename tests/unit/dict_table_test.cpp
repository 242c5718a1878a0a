// The Dict's table against an ordered map that does the same writes: keys
// that share their hash's upper half, entries moved into removed places,
// and the change from scanning to the hash index and back through copies.

#include "runtime/value/dict_table.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace tevo {
namespace {

void expect_same(const DictTable& table, const std::map<std::string, double>& reference) {
    ASSERT_EQ(table.size(), reference.size());
    for (const auto& [key, number] : reference) {
        auto found = table.find(key);
        ASSERT_NE(found, table.end()) << key;
        EXPECT_EQ(found->first, key);
        EXPECT_EQ(found->second.as_number(), number) << key;
    }
    size_t walked = 0;
    for (const auto& [key, value] : table) {
        EXPECT_TRUE(reference.contains(key.str())) << key.view();
        ++walked;
    }
    EXPECT_EQ(walked, reference.size());
}

TEST(DictTable, RandomWritesAgreeWithAnOrderedMapAtEverySize) {
    // Few distinct keys keep removals hitting present entries; many keep
    // the table growing past the scan limit and its index through rebuilds.
    for (int distinct : {3, 9, 40, 2000}) {
        std::mt19937 random(static_cast<unsigned>(distinct));
        DictTable table;
        std::map<std::string, double> reference;
        for (int step = 0; step < 20000; ++step) {
            std::string key = "key " + std::to_string(random() % distinct);
            double number = static_cast<double>(step);
            switch (random() % 4) {
            case 0: EXPECT_EQ(table.erase(key), reference.erase(key)) << key; break;
            case 1:
                table.try_emplace(key, Value::number(number));
                reference.try_emplace(key, number);
                break;
            default:
                table.insert_or_assign(key, Value::number(number));
                reference.insert_or_assign(key, number);
            }
            if (step % 997 == 0) {
                DictTable copy = table;
                expect_same(copy, reference);
            }
        }
        expect_same(table, reference);
        EXPECT_FALSE(table.contains("absent"));
    }
}

TEST(DictTable, RemovingEveryEntryOneByOneLeavesTheRestReachable) {
    DictTable table;
    std::map<std::string, double> reference;
    for (int i = 0; i < 300; ++i) {
        table[std::to_string(i)] = Value::number(i);
        reference[std::to_string(i)] = i;
    }
    for (int i = 0; i < 300; i += 1 + i % 3) {
        table.erase(table.find(std::to_string(i)));
        reference.erase(std::to_string(i));
        expect_same(table, reference);
    }
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find("1"), table.end());
}

// Keys hold short texts in themselves; a long one is shared with the String
// it came from, with copies of the key and with copies of the table.
TEST(DictTable, KeysShareLongTextsInsteadOfCopyingThem) {
    std::string long_text(40, 'k');
    Value text = Value::string(long_text);
    DictTable table;
    table.add_absent(KeyText::of(text), Value::number(1));
    table.insert_or_assign("short", Value::number(2));
    EXPECT_EQ(table.begin()->first.as_value().record(), text.record());
    EXPECT_TRUE((table.begin() + 1)->first.as_value().text_is_inline());

    DictTable copy = table;
    EXPECT_EQ(copy.find(long_text)->first.as_value().record(), text.record());
    EXPECT_EQ(copy.at("short").as_number(), 2);
    // A key made from the text alone is a key of its own, equal to the first.
    KeyText again(long_text);
    EXPECT_NE(again.as_value().record(), text.record());
    EXPECT_EQ(again, table.begin()->first);
    EXPECT_FALSE(table.try_emplace(again, Value::number(3)).second);
}

} // namespace
} // namespace tevo
