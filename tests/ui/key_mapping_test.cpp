// Key rows of the options screen: the key each action lists, assigning a
// captured key (taking it from its owner), keys that cannot be bound, and
// the conflict box's text from a text-table format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/screens/key_mapping.h"

namespace {

using namespace keymapping;

// These index the working key table and follow the PC keyboard's scan codes, which is why kF1 + 1
// below is F2.
constexpr int kF1 = 59, kF5 = 63, kF6 = 64, kQ = 16, kA = 30;
// Action codes are the values stored in the table under a key, and 0 there means that the key is
// unbound.
constexpr int kPause = 1, kDecel = 2, kQuickSave = 53, kQuickLoad = 54;

class KeyRows : public ::testing::Test {
protected:
    void SetUp() override {
        // The name table is shared, so each display name is set from the file name to make texts
        // such as "F1" predictable.
        for (KeyNameRecord& key : KeyNameTable)
            std::snprintf(key.displayName, sizeof key.displayName, "%s", key.fileName);
        table.fill(0);
        table[kF1] = kPause;
        table[kF5] = kQuickSave;
        table[kA] = kDecel; // two keys: only the lower code (Q) is listed
        table[kQ] = kDecel;
        // The rows take their key texts from the table as it stands now, so the bindings above
        // must come first.
        rows = BuildKeyRows(table, [](const std::string& name) { return "Action " + name; });
    }
    // Returns a reference into rows, so its address can be compared with what FindOwner returns. A
    // missing action throws and fails the test.
    KeyMapRow& Row(int action) {
        for (KeyMapRow& row : rows)
            if (row.definition->code == action)
                return row;
        throw std::runtime_error("no row");
    }
    WorkingKeyTable table{};
    std::vector<KeyMapRow> rows;
};

TEST_F(KeyRows, EachActionListsItsLowestNamedKey) {
    ASSERT_EQ(rows.size(), 59u);
    EXPECT_EQ(rows.front().definition->code, 1);
    EXPECT_EQ(rows.back().definition->code, 59);
    EXPECT_EQ(Row(kPause).keyText, "F1");
    EXPECT_EQ(Row(kPause).label, "Action pause");
    EXPECT_EQ(Row(kQuickSave).keyText, "F5");
    EXPECT_EQ(Row(kDecel).keyText, "Q");
    EXPECT_EQ(Row(kQuickLoad).keyText, "");
    EXPECT_EQ(FindOwner(rows, table, kF5), &Row(kQuickSave));
    EXPECT_EQ(FindOwner(rows, table, kF6), nullptr);
    EXPECT_EQ(FindOwner(rows, table, -1), nullptr);
    EXPECT_EQ(FindOwner(rows, table, 512), nullptr);
}

TEST_F(KeyRows, AKeyOfAnotherActionMovesAndThePreviousKeyIsUnbound) {
    // F5 belongs to quick save and pause lists F1. Afterwards F5 holds 1, F1 holds 0 and quick
    // save lists nothing.
    AssignKey(rows, table, FindKeyName(kF5), &Row(kPause));
    EXPECT_EQ(Row(kPause).keyText, "F5");
    EXPECT_EQ(Row(kQuickSave).keyText, "");
    EXPECT_EQ(table[kF5], kPause);
    EXPECT_EQ(table[kF1], 0);
}

TEST_F(KeyRows, ItsOwnKeyChangesNothingAndAFreeKeyUnbindsOnlyTheListedOne) {
    const WorkingKeyTable before = table;
    AssignKey(rows, table, FindKeyName(kF1), &Row(kPause));
    EXPECT_EQ(table, before);
    EXPECT_EQ(Row(kPause).keyText, "F1");

    AssignKey(rows, table, FindKeyName(kF6), &Row(kQuickLoad)); // had none
    EXPECT_EQ(table[kF6], kQuickLoad);
    EXPECT_EQ(Row(kQuickLoad).keyText, "F6");
    EXPECT_EQ(table[kF1], kPause);

    // The row shows the key just assigned, not the lowest one: A (30) is still bound to the action
    // and is lower than F2 (60).
    AssignKey(rows, table, FindKeyName(kF1 + 1), &Row(kDecel)); // F2
    EXPECT_EQ(table[kQ], 0);
    EXPECT_EQ(table[kA], kDecel); // the key it did not list stays bound
    EXPECT_EQ(Row(kDecel).keyText, "F2");

    const WorkingKeyTable now = table;
    // A null key or a null row leaves the table as it was, so the result of FindKeyName can be
    // passed on unchecked.
    AssignKey(rows, table, nullptr, &Row(kDecel));
    AssignKey(rows, table, FindKeyName(kF6), nullptr);
    EXPECT_EQ(table, now);
}

TEST(KeyNames, OnlyNamedKeysCanBeBound) {
    for (int code : {28, 14, 42, 29, 56, 41, 70, 0, 511})
        EXPECT_EQ(FindKeyName(code), nullptr) << code;
    ASSERT_NE(FindKeyName(kF6), nullptr);
    EXPECT_STREQ(FindKeyName(kF6)->fileName, "F6");
}

TEST(ConflictText, OnlyTwoTextsAreFilledInAnythingElseShowsAsItIs) {
    // One unsupported directive makes the whole format come back unchanged: "%5s %s" does not get
    // its second %s filled. Up to two %s take the key and then the action, "%%" becomes "%", and a
    // third %s counts as unsupported.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%s %s", "F5 Quick save"},
        {"Key %s belongs to %s.", "Key F5 belongs to Quick save."},
        {"%s only", "F5 only"},
        {"100%% %s", "100% F5"},
        {"%d", "%d"},
        {"%s%s%s", "%s%s%s"},
        {"%n", "%n"},
        {"%5s %s", "%5s %s"},
        {"trailing %", "trailing %"},
        {"plain", "plain"},
    };
    for (const auto& [format, shown] : cases)
        EXPECT_EQ(FormatConflictText(format, "F5", "Quick save"), shown) << format;
}

} // namespace
