/*
 * Checks CHashTable and HashTableIterator with integer and text keys: the walk order, replacing
 * and removing entries, and which changes a walk tolerates. WalkKeys drains an iterator into a key
 * list, and several tests compare such lists instead of looking into buckets. A walk starts with
 * First, which ties the iterator to a table, and goes on with Next until a null pointer comes
 * back.
 */
#include "foundation/hash_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using IntTable = CHashTable<std::uint32_t, int>;
using TextTable = CHashTable<std::string, int>;

template <class Key, class Value> std::vector<Key> WalkKeys(CHashTable<Key, Value>& table) {
    std::vector<Key> keys;
    HashTableIterator<Key, Value> it;
    // The loop tests the pointer, not the value behind it, so entries that hold 0 are walked too.
    for (Value* v = it.First(table); v; v = it.Next())
        keys.push_back(it.GetKey());
    return keys;
}

TEST(HashTableTest, FirstOnEmptyBucketsGivesNone) {
    IntTable table(100);
    HashTableIterator<std::uint32_t, int> it;
    EXPECT_EQ(it.First(table), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST(HashTableTest, WalkGoesByBucketThenAscendingKey) {
    IntTable table(10);
    // With 10 buckets an integer key lands in key % 10: 3 and 13 share bucket 3, while 5, 15 and
    // 25 share bucket 5. The keys go in unsorted, so the ascending order within a chain has to
    // come from the table.
    for (std::uint32_t key : {25u, 5u, 15u, 3u, 13u, 9u})
        table.Set(key, static_cast<int>(key) * 2);
    EXPECT_EQ(WalkKeys(table), (std::vector<std::uint32_t>{3, 13, 5, 15, 25, 9}));
    HashTableIterator<std::uint32_t, int> it;
    int* first = it.First(table);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 6);
}

TEST(HashTableTest, TablesFilledInOppositeOrdersWalkAlike) {
    const std::vector<std::string> names = {"sword", "axe", "helmet", "potion", "wand", "scroll", "a",
                                            "b",     "c",   "dd",     "ee",     "ff",   "",       "rune"};
    TextTable forward(4);
    TextTable backward(4);
    // Fourteen names in 4 buckets force at least one chain of four or more. A name gets the same
    // value in both tables, so only the insertion order differs.
    for (std::size_t i = 0; i < names.size(); ++i) {
        forward.Set(names[i], static_cast<int>(i));
        backward.Set(names[names.size() - 1 - i], static_cast<int>(names.size() - 1 - i));
    }
    const std::vector<std::string> walked = WalkKeys(forward);
    EXPECT_EQ(walked, WalkKeys(backward));
    EXPECT_EQ(walked.size(), names.size());

    IntTable up(7);
    IntTable down(7);
    for (std::uint32_t k = 0; k < 50; ++k) {
        up.Set(k * 37u, 1);
        down.Set((49 - k) * 37u, 1);
    }
    EXPECT_EQ(WalkKeys(up), WalkKeys(down));
}

TEST(HashTableTest, TextKeysHashByAFixedFunction) {
    EXPECT_EQ(TextKeyHash(""), 2166136261u);
    EXPECT_EQ(TextKeyHash("a"), 0xE40C292Cu);
    EXPECT_EQ(TextKeyHash("foobar"), 0xBF9CF968u);
    TextTable table(16);
    // The hash ends in hex digit 8, so with 16 buckets the key belongs in bucket 8.
    EXPECT_EQ(table.BucketOf("foobar"), 0xBF9CF968u % 16);
}

TEST(HashTableTest, SetFindRemoveAndClear) {
    TextTable table(8);
    table.Set("fa", 1);
    table.Set("fb", 2);
    table.Set("fa", 3); // a later value under the same key replaces the earlier
    EXPECT_EQ(table.GetCount(), 2u);
    ASSERT_NE(table.Find("fa"), nullptr);
    EXPECT_EQ(*table.Find("fa"), 3);
    EXPECT_EQ(table.Find("FA"), nullptr) << "keys match with their letter case";
    EXPECT_FALSE(table.Remove("zz"));
    EXPECT_TRUE(table.Remove("fb"));
    EXPECT_EQ(table.Find("fb"), nullptr);
    EXPECT_EQ(table.GetCount(), 1u);
    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Find("fa"), nullptr);
    EXPECT_EQ(table.GetBucketCount(), 8u);
}

TEST(HashTableTest, RemovingTheNodeLastReturnedKeepsTheWalkWhole) {
    // Every second node removed, and every node removed, with chains of several nodes.
    for (int step : {1, 2, 3}) {
        SCOPED_TRACE(step);
        IntTable table(5);
        for (std::uint32_t k = 0; k < 40; ++k)
            table.Set(k, static_cast<int>(k));
        // Taken before any removal, as the order the shrinking table must still deliver.
        const std::vector<std::uint32_t> expected = WalkKeys(table);
        std::vector<std::uint32_t> visited;
        HashTableIterator<std::uint32_t, int> it;
        int n = 0;
        for (int* v = it.First(table); v; v = it.Next()) {
            visited.push_back(it.GetKey());
            // The entry is removed right after its visit, so Next must go on from a node that is
            // gone. Steps 1, 2 and 3 remove 40, 20 and 14 entries, which leaves 0, 20 and 26.
            if (n++ % step == 0)
                table.Remove(it.GetKey());
        }
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(table.GetCount(), 40u - (40u + step - 1) / step);
    }
}

TEST(HashTableTest, ResetForgetsTheWalk) {
    IntTable table(3);
    table.Set(1, 1);
    table.Set(2, 2);
    HashTableIterator<std::uint32_t, int> it;
    ASSERT_NE(it.First(table), nullptr);
    it.Reset();
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_NE(it.First(table), nullptr);
}

#ifndef NDEBUG
TEST(HashTableTest, OtherChangesDuringAWalkAreCaughtInDebugBuilds) {
    // A throwing handler turns the fatal report into an exception the test can catch. The old
    // handler goes back at the end so that later tests do not inherit this one.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    struct Case {
        const char* what;
        void (*change)(IntTable&, std::uint32_t current);
    };
    const Case cases[] = {
        {"an insertion", [](IntTable& t, std::uint32_t) { t.Set(1000, 0); }},
        {"removing another node", [](IntTable& t, std::uint32_t c) { t.Remove(c == 1 ? 2 : 1); }},
        {"removing the current node and another",
         [](IntTable& t, std::uint32_t c) {
             // Removing the current node is allowed by itself, so the second removal has to trip
             // the check. The conditional picks a present key other than the current one.
             t.Remove(c);
             t.Remove(c == 1 ? 2 : 1);
         }},
        {"clearing", [](IntTable& t, std::uint32_t) { t.Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntTable table(4);
        for (std::uint32_t k = 0; k < 8; ++k)
            table.Set(k, 0);
        HashTableIterator<std::uint32_t, int> it;
        ASSERT_NE(it.First(table), nullptr);
        c.change(table, it.GetKey());
        EXPECT_THROW(it.Next(), FatalReport);
    }
    SetFatalHandler(previous);
}
#endif

} // namespace
