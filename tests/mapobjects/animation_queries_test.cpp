/*
 * Checks how a map object picks animation records from the database named after its model. The
 * fixture registers an object that can refuse records by name, and Use supplies a database written
 * for the test. Choices depend on group, property bits, refusals, chances and the run-time random
 * generator, so tests seed the generator and also check how many numbers were drawn. The remaining
 * tests cover lookup by kind and index and the size factor interpolated from the database's sizes.
 */
#include <set>

#include <gtest/gtest.h>

#include "mapobjects/mapobject_fixtures.h"
#include "platform/runtime_rand.h"
#include "writers/figure_writer.h"

namespace {

using namespace mapobjecttest;
using figurewriter::AnimationEntry;

// The class has room for the four bits 18 to 21; 16 would spill into the kind. Group(2, 5) is
// 0x80000 | 0x1400000 = 0x1480000, and the lower bits stay free for properties.
constexpr std::uint32_t Group(std::uint32_t groupClass, std::uint32_t kind) {
    return (groupClass << 18) | (kind << 22);
}

// Refuses the records named in `refused`, as a unit lacking a weapon would.
class ChoosyObject : public TestObject {
public:
    bool IsAnimationSuitable(const AnimationRecord& record) override {
        return refused.count(record.GetName()) == 0;
    }
    std::set<std::string> refused;
};

class ChoosyManager : public FakeObjectManager {
public:
    CBaseObject* CreateInstant(int) override { return new ChoosyObject; }
};

class AnimationQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cast relies on ChoosyManager, whose CreateInstant makes a ChoosyObject whatever
        // class number is asked for. The reference taken next is given back in TearDown.
        object_ = static_cast<ChoosyObject*>(objects_.RegisterInstant(55, -1));
        object_->AddRef();
        object_->SetModelName("objset");
    }
    void TearDown() override {
        object_->Release();
        // The generator is shared by the whole program, so it is seeded anew to keep one test's
        // seed from steering the next.
        RuntimeSeedRand(1);
    }
    void Use(float s0, float ref, float s1, const std::vector<AnimationEntry>& records) {
        objects_.AddDatabase("objset.adb", figurewriter::WriteAnimationDatabase(s0, ref, s1, records));
    }
    std::string Chosen(std::uint32_t request) {
        const AnimationRecord* r = object_->ChooseAnimation(request);
        return r ? r->GetName() : "(none)";
    }

    ChoosyManager objects_;
    ChoosyObject* object_ = nullptr;
};

TEST_F(AnimationQueriesTest, DatabaseIsLookedUpByModelNameAndDroppedOnDone) {
    EXPECT_EQ(object_->GetAnimationDatabase(), nullptr);
    EXPECT_EQ(object_->GetAnimationDatabase(), nullptr);
    // A failed lookup is asked again.
    EXPECT_EQ(objects_.lookups, (std::vector<std::string>{"objset.adb", "objset.adb"}));
    Use(1, 1, 1, {{"stand", 0, 0, 0, 100, 0}});
    const CAnimationDatabase* db = object_->GetAnimationDatabase();
    ASSERT_NE(db, nullptr);
    object_->GetAnimationDatabase();
    EXPECT_EQ(objects_.lookups.size(), 3u); // kept once found
    object_->Done();
    // The name is set again before the lookup, because the database name "objset.adb" is formed
    // from it.
    object_->SetModelName("objset");
    object_->GetAnimationDatabase();
    EXPECT_EQ(objects_.lookups.size(), 4u); // Done forgot the borrowed pointer
}

TEST_F(AnimationQueriesTest, PropertyAndGroupRule) {
    const std::uint32_t g = Group(2, 5);
    Use(1, 1, 1,
        {{"p7", 0, g | 0x7, 0, 100, 0},
         {"p1", 0, g | 0x1, 0, 100, 0},
         {"none", 0, g, 0, 100, 0},
         {"other", 0, Group(3, 5) | 0x7, 0, 100, 0},
         {"sign", 0, 0x80000000u | g | 0x3, 0, 100, 0}});
    // A record fits if it has the requested bits: 7 contains 3, but 1 does not. "sign" contains 3
    // as well, yet it is passed over because its top bit differs from the request.
    EXPECT_EQ(Chosen(g | 0x3), "p7");
    // A request without property bits takes only the record that has none; "p7" and "p1" are not
    // candidates.
    EXPECT_EQ(Chosen(g), "none");
    EXPECT_EQ(Chosen(Group(3, 5) | 0x4), "other");
    EXPECT_EQ(Chosen(Group(3, 6) | 0x1), "(none)");
    EXPECT_EQ(Chosen(0x80000000u | g | 0x1), "sign");
    object_->refused = {"p7"};
    EXPECT_EQ(Chosen(g | 0x3), "(none)");
    // One candidate draws no random number.
    RuntimeSeedRand(77);
    // Notes the first number after seed 77. If the choice had drawn one, the generator would
    // already be at the second number when it is compared below.
    const int expected = [] {
        RuntimeSeedRand(77);
        return RuntimeRand();
    }();
    RuntimeSeedRand(77);
    EXPECT_EQ(Chosen(g), "none");
    EXPECT_EQ(RuntimeRand(), expected);
}

TEST_F(AnimationQueriesTest, ChancesUnderAFixedRandomSequence) {
    // With these seeds the run-time generator's first three numbers give:
    // 4988: threshold 49, fallback 1 of 3, third draw picks 1 of 2;
    // 14958: threshold 49, fallback 2 of 3, third draw picks 0 of 2;
    // 24928: threshold 48, fallback 0 of 3.
    const std::uint32_t g = Group(4, 1);
    // The first draw sets a threshold, the second a fallback among the candidates, and the third
    // picks among records whose chance reaches the threshold. With seed 4988 and chances 49, 48
    // and 100, "a" and "c" remain and pick 1 gives "c". If none remains the fallback is used and
    // the third draw is not made.
    const struct {
        const char* name;
        std::uint32_t chances[3];
        std::uint32_t seed;
        const char* chosen;
        int draws;
    } cases[] = {
        {"only the certain one is left", {0, 0, 100}, 4988, "c", 3},
        {"all below: fallback B", {0, 0, 0}, 4988, "b", 2},
        {"all below: fallback C", {0, 0, 0}, 14958, "c", 2},
        {"all below: fallback A", {0, 0, 0}, 24928, "a", 2},
        {"at the threshold counts, second of two", {49, 48, 100}, 4988, "c", 3},
        {"at the threshold counts, first of two", {49, 48, 100}, 14958, "a", 3},
        {"chance compared unsigned", {0xFFFFFFFFu, 0, 0}, 4988, "a", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        objects_.databases.clear();
        // Done makes the object forget the database borrowed for the previous row; otherwise it
        // would go on using that pointer after the list was cleared.
        object_->Done();
        object_->SetModelName("objset");
        Use(1, 1, 1,
            {{"a", 0, g, 0, c.chances[0], 0},
             {"b", 0, g, 0, c.chances[1], 0},
             {"c", 0, g, 0, c.chances[2], 0}});
        RuntimeSeedRand(c.seed);
        std::vector<int> sequence;
        // Four numbers are enough, as a choice draws at most three and the entry at index draws is
        // the one that must come next.
        for (int i = 0; i < 4; ++i)
            sequence.push_back(RuntimeRand());
        RuntimeSeedRand(c.seed);
        EXPECT_EQ(Chosen(g), c.chosen);
        EXPECT_EQ(RuntimeRand(), sequence[std::size_t(c.draws)]);
    }
}

TEST_F(AnimationQueriesTest, GroupChoiceKindLookupAndIndex) {
    const std::uint32_t g = Group(1, 9);
    Use(1, 1, 1,
        {{"first", 11, g | 0x1, 0, 0, 0},
         {"second", 12, g | 0x2, 0, 0, 0},
         {"third", 13, g, 0, 0, 0},
         {"kind3", 14, Group(1, 3), 0x30, 55, 0},
         {"class2", 15, Group(2, 4), 0, 0, 0}});
    // Property bits do not matter to the group choice: 16327 * 3 / 32767 = 1.
    RuntimeSeedRand(4988);
    // The three candidates have chance 0 and different properties, and still the draw is spread
    // evenly over them. This choice looks at the group alone, apart from refusals.
    const AnimationRecord* r = object_->ChooseAnimationOfGroup(g | 0x4000);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetName(), "second");
    object_->refused = {"first", "second", "third"};
    EXPECT_EQ(object_->ChooseAnimationOfGroup(g), nullptr);

    ASSERT_NE(object_->FindAnimationRecordOfKind(3), nullptr);
    EXPECT_EQ(object_->FindAnimationRecordOfKind(3)->GetName(), "kind3");
    // "first" is still refused at this point and is found all the same, so the lookup by kind does
    // not ask whether a record suits the object. Of several records it returns the first in table
    // order.
    EXPECT_EQ(object_->FindAnimationRecordOfKind(9)->GetName(), "first");
    EXPECT_EQ(AnimationRequirement(*object_->FindAnimationRecordOfKind(3)), 0x30u);
    EXPECT_EQ(AnimationChance(*object_->FindAnimationRecordOfKind(3)), 55u);
    EXPECT_EQ(object_->FindAnimationRecordOfKind(4), nullptr); // group class 2

    EXPECT_EQ(AnimationOrderValue(*object_->FindAnimationRecordOfKind(3)), 14);
    // The index wraps at 256: 258 becomes 2 and -256 becomes 0. The wrapped value is then checked
    // against the five records, so 5 gives null.
    EXPECT_EQ(object_->GetAnimationRecord(256), object_->GetAnimationRecord(0));
    EXPECT_EQ(object_->GetAnimationRecord(258)->GetName(), "third");
    EXPECT_EQ(object_->GetAnimationRecord(5), nullptr);
    EXPECT_EQ(object_->GetAnimationRecord(-256), object_->GetAnimationRecord(0));
}

TEST_F(AnimationQueriesTest, SizeFactor) {
    const struct {
        const char* name;
        int classCode;
        float reference;
        float morph;
        float factor;
    } cases[] = {
        {"a non-unit is 1", 83, 2.0f, 1.0f, 1.0f},   {"a unit with reference 0 is 1", 80, 0.0f, 1.0f, 1.0f},
        {"a unit at morph 0", 80, 2.0f, 0.0f, 0.5f}, {"a unit at morph 1", 80, 2.0f, 1.0f, 2.0f},
        {"a unit halfway", 80, 2.0f, 0.5f, 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        objects_.databases.clear();
        object_->Done();
        object_->SetModelName("objset");
        // The factor runs from s0 / reference to s1 / reference as morph goes from 0 to 1. Halfway
        // that is (1 + 0.5 * 3) / 2 = 1.25. A reference of 0 cannot be divided by and gives 1. The
        // sizes work even though the record list is empty.
        Use(1.0f, c.reference, 4.0f, {});
        object_->classCode = c.classCode;
        EXPECT_EQ(object_->GetSizeFactor(c.morph), c.factor);
    }
    // After this the object has no database to take sizes from, and even a unit must fall back to
    // 1.
    objects_.databases.clear();
    object_->Done();
    object_->classCode = 80;
    EXPECT_EQ(object_->GetSizeFactor(1.0f), 1.0f); // no database
}

} // namespace
