// Key sets of a player's interest: the byte-pass sort, the three-way merge,
// the known set with shared sight, and the status record's alarm levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "players/interest_sets.h"
#include "players/player_server.h"

namespace {

using Keys = std::vector<std::int32_t>;

// Builds the reference result that the tests compare against. KeyBefore gives the order, and
// std::unique drops only adjacent duplicates, so the sort has to come first.
Keys UnsignedSorted(Keys keys) {
    std::sort(keys.begin(), keys.end(), KeyBefore);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Each input is small enough to check by hand. The inputs cover the empty list, one key,
// duplicates, keys that differ in a single byte, and negative keys, which sort behind the positive
// ones because their top bit is set.
TEST(InterestSetsTest, SortCases) {
    struct Case {
        Keys in;
        Keys out;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{7}, {7}},
        {{5, 5}, {5}},
        {{9, 3, 9, 3, 1}, {1, 3, 9}},
        // Only the top byte differs: every pass counts.
        {{0x01000005, 0x00000005, 0x7F000005, 0x00010005}, {0x00000005, 0x00010005, 0x01000005, 0x7F000005}},
        {{0x00000100, 0x00000001, 0x00010000}, {0x00000001, 0x00000100, 0x00010000}},
        // As unsigned numbers: -1 is the largest key.
        {{-1, 0, 2, -2147483647 - 1}, {0, 2, -2147483647 - 1, -1}},
    };
    for (const Case& c : cases) {
        // SortUniqueKeys works in place and the case is const, so a copy is sorted.
        Keys keys = c.in;
        SortUniqueKeys(keys);
        EXPECT_EQ(keys, c.out);
    }
}

TEST(InterestSetsTest, SortMatchesAComparisonSortOnSeededLists) {
    // The fixed seed gives the same forty lists on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        const std::size_t n = random() % 3000;
        // Even rounds draw keys from 0 to 499 and odd rounds from 0 to 0xFFFFFFFE. The remainder
        // can never be 0xFFFFFFFF, so key -1 does not occur here and is left to SortCases.
        Keys keys(n);
        // Small ranges give many duplicates, full ranges all four bytes.
        const std::uint32_t range = round % 2 ? 0xFFFFFFFFu : 500u;
        // Draws above 0x7FFFFFFF become negative keys through the cast, so the odd rounds also
        // test the unsigned order.
        for (std::int32_t& key : keys)
            key = static_cast<std::int32_t>(random() % range);
        // Taken by value before the in-place sort, so both sorts start from the same unsorted
        // list.
        const Keys expected = UnsignedSorted(keys);
        SortUniqueKeys(keys);
        ASSERT_EQ(keys, expected) << round;
    }
}

// The sent set goes in sorted and unique, while the candidates may come in any order and repeat.
// With {1, 3, 5, 7} sent and {2, 3, 7, 8} as candidates, 2 and 8 are only in the second list and
// count as added, 1 and 5 are only in the first and count as removed, and 3 and 7 are kept.
TEST(InterestSetsTest, MergeCases) {
    struct Case {
        Keys sent;
        Keys candidates;
        Keys added, removed, kept;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}, {}, {}},
        {{1, 2, 3}, {3, 2, 1, 2}, {}, {}, {1, 2, 3}},
        {{1, 2, 3}, {}, {}, {1, 2, 3}, {}},
        {{}, {4, 4, 1}, {1, 4}, {}, {}},
        {{1, 3, 5, 7}, {2, 3, 7, 8}, {2, 8}, {1, 5}, {3, 7}},
        {{1, -5}, {-5, -4}, {-4}, {1}, {-5}},
    };
    for (const Case& c : cases) {
        Keys sent = c.sent;
        Keys candidates = c.candidates;
        // The outputs start with a stale 99, so a merge that appended to them instead of replacing
        // their contents would fail.
        Keys added{99}, removed{99}, kept{99};
        MergeKeySets(sent, candidates, added, removed, kept);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(kept, c.kept);
        // After the merge the sent set holds the sorted candidates, ready to be the old side of
        // the next merge.
        EXPECT_EQ(sent, UnsignedSorted(c.candidates));
    }
    // Identical sets leave the sent set's storage alone.
    Keys sent{1, 2, 3};
    // The address is compared after the merge. It would differ if the vector had been reallocated
    // or swapped with the candidates, even though the keys would still be equal.
    const std::int32_t* storage = sent.data();
    Keys candidates{2, 1, 3};
    Keys added, removed, kept;
    MergeKeySets(sent, candidates, added, removed, kept);
    EXPECT_EQ(sent.data(), storage);
    EXPECT_TRUE(added.empty() && removed.empty());
}

TEST(InterestSetsTest, EraseAndFindInUnsignedOrder) {
    // The set must already be in KeyBefore order. -3 is 0xFFFFFFFD as an unsigned number and so
    // stands after 5.
    Keys set{1, 5, -3};
    EXPECT_TRUE(SetHasKey(set, -3));
    EXPECT_FALSE(SetHasKey(set, 4));
    EXPECT_TRUE(EraseKey(set, 5));
    // The second erase finds nothing and reports false, so callers can tell whether the key was
    // present.
    EXPECT_FALSE(EraseKey(set, 5));
    EXPECT_EQ(set, (Keys{1, -3}));
}

// The world's answers about units, perception and combat.
class FakeInterestWorld : public IPlayerInterestWorld {
public:
    // Appends to the list and leaves duplicates in, so the answers for several units can gather in
    // one vector and the code under test has to remove the repeats.
    void GetPerceived(std::int32_t unit, Keys& out) override {
        const Keys& seen = perceived[unit];
        out.insert(out.end(), seen.begin(), seen.end());
    }
    // A unit without an entry gives false and leaves the values untouched. An entry may hold at
    // most five floats, because the whole vector is copied into the caller's array.
    bool GetAlertValues(std::int32_t unit, float values[5]) override {
        const auto at = alerts.find(unit);
        if (at == alerts.end())
            return false;
        std::copy(at->second.begin(), at->second.end(), values);
        return true;
    }
    bool IsDead(std::int32_t key) override { return dead.count(key) != 0; }
    bool IsAttacking(std::int32_t key) override { return attacking.count(key) != 0; }
    void GetAwareCreatures(std::int32_t key, Keys& out) override {
        const Keys& list = aware[key];
        out.insert(out.end(), list.begin(), list.end());
    }
    // The three outputs are written only when the creature is listed. For an unlisted key they
    // keep what the caller put in them.
    bool GetCreatureSides(std::int32_t key, std::uint32_t& first, std::uint32_t& second,
                          std::int32_t& target) override {
        const auto at = creatures.find(key);
        if (at == creatures.end())
            return false;
        first = at->second.first;
        second = at->second.second;
        target = at->second.target;
        return true;
    }
    bool IsWorldPaused() override { return paused; }
    bool IsNetworkGame() override { return network; }
    void GetTeamObjects(CPlayer&, Keys& out) override { out.insert(out.end(), team.begin(), team.end()); }

    struct Creature {
        std::uint32_t first, second;
        std::int32_t target;
    };
    std::map<std::int32_t, Keys> perceived;
    std::map<std::int32_t, std::vector<float>> alerts;
    std::set<std::int32_t> dead, attacking;
    std::map<std::int32_t, Keys> aware;
    std::map<std::int32_t, Creature> creatures;
    bool paused = false;
    bool network = false;
    Keys team;
};

// Reference calls do nothing here because the fixture's unique_ptr list owns the units.
class PlainUnit : public IPlayerUnit {
public:
    explicit PlainUnit(std::int32_t key) : key_(key) {}
    std::int32_t GetUnitKey() const override { return key_; }
    void AddUnitRef() override {}
    void ReleaseUnitRef() override {}
    void SetPlayer(CPlayer*) override {}
    int GetTamingLevel() const override { return 0; }
    bool CarriesQuestItem(std::int32_t) const override { return false; }

private:
    std::int32_t key_;
};

// Holds the status record's fields in the order in which TakeStatus reads them. A sharedSight of
// -1 means that no sight is shared.
struct Status {
    bool paused;
    std::int32_t sharedSight;
    Keys known;
    std::int32_t alarm;
    Keys team;
};

class KnownSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        player_.Init();
        // AlarmLevels builds its side mask from this number, so the two have to change together.
        player_.SetNumber(2);
        player_.SetHalf(&server_);
        server_.SetInterestWorld(&world_);
        // The units join as 20 and then 10, so a known set in key order cannot come from the order
        // of adding. Alert values of 5 lie above the limit of 2 and give a calm starting point.
        for (std::int32_t key : {20, 10}) {
            units_.push_back(std::make_unique<PlainUnit>(key));
            player_.AddUnit(units_.back().get());
            world_.alerts[key] = {5, 5, 5, 5, 5};
        }
        // Key 300 appears twice for one unit and again for the other. With the two units
        // themselves, the known set comes to five keys: 7, 10, 20, 300 and 0x01000000.
        world_.perceived[10] = {300, 0x01000000, 300};
        world_.perceived[20] = {300, 7};
    }
    void TearDown() override { player_.SetHalf(nullptr); }

    // The status record the half wrote last.
    Status TakeStatus() {
        CMemoryStream& out = server_.GetOutgoing();
        // The stream stands at its end after writing, so it is rewound before the record is read.
        out.Seek(0);
        Status s{};
        EXPECT_EQ(out.ReadUInt8(), 0x60);
        s.paused = out.ReadUInt8() != 0;
        s.sharedSight = out.ReadInt32();
        s.known.resize(static_cast<std::size_t>(out.ReadInt32()));
        for (std::int32_t& key : s.known)
            key = out.ReadInt32();
        s.alarm = out.ReadInt32();
        s.team.resize(static_cast<std::size_t>(out.ReadInt32()));
        for (std::int32_t& key : s.team)
            key = out.ReadInt32();
        EXPECT_TRUE(out.IsGood());
        // Nothing may follow the team keys, which shows that one status record is all the stream
        // held.
        EXPECT_EQ(out.GetRemaining(), 0);
        // Empties the stream for the next status. Otherwise the following call would read the old
        // record first and fail on the remaining bytes.
        out.Resize(0);
        return s;
    }

    // Members are destroyed in reverse order, so the world and the units outlive the server half
    // and the player that hold pointers to them.
    FakeInterestWorld world_;
    std::vector<std::unique_ptr<PlainUnit>> units_;
    CPlayerServer server_;
    CPlayer player_;
};

TEST_F(KnownSetTest, UnitsWhatTheyPerceiveAndRevealedObjectsInKeyOrder) {
    server_.RevealObject(-4);
    server_.RevealObject(55);
    server_.UpdateKnownSet();
    // -4 comes last because as an unsigned number it is 0xFFFFFFFC.
    const Keys expected{7, 10, 20, 55, 300, 0x01000000, -4};
    EXPECT_EQ(server_.GetKnownKeys(), expected);
    EXPECT_TRUE(server_.Knows(300));
    EXPECT_FALSE(server_.Knows(8));
    server_.SendStatus();
    const Status s = TakeStatus();
    EXPECT_EQ(s.known, expected);
    EXPECT_EQ(s.sharedSight, -1);
    // An object leaving the world leaves the known and revealed sets.
    server_.OnObjectRemoved(55);
    EXPECT_FALSE(server_.Knows(55));
    EXPECT_EQ(server_.GetOutgoing().GetSize(), 0) << "the client never held it";
    // The removal of 55 already took it out of the revealed set, so -4 is the one object left to
    // forget.
    EXPECT_EQ(server_.ForgetRevealedObjects(), 1);
    server_.UpdateKnownSet();
    EXPECT_FALSE(server_.Knows(-4));
}

TEST_F(KnownSetTest, SharedSightKnowsOnlyTheRevealedForOneTick) {
    server_.RevealObject(55);
    server_.SetSharedSight(300);
    // The status has to be sent before the known set is updated, because the update sets the
    // shared sight back to -1.
    server_.SendStatus();
    EXPECT_EQ(TakeStatus().sharedSight, 300);
    server_.UpdateKnownSet();
    // During the shared tick neither the player's units nor what they perceive count, so 55 stands
    // alone. The next update brings them back without any further call.
    EXPECT_EQ(server_.GetKnownKeys(), Keys{55});
    EXPECT_EQ(server_.GetSharedSight(), -1);
    server_.UpdateKnownSet();
    EXPECT_TRUE(server_.Knows(10));
    EXPECT_TRUE(server_.Knows(300));
}

// Level 0 is calm, 1 means that one of a unit's alert values is 2 or less, and 2 means combat
// around a known object that is alive. Combat wins over alert.
TEST_F(KnownSetTest, AlarmLevels) {
    const std::uint32_t side = 1u << 2; // player number 2
    struct Case {
        const char* name;
        // Changes the fixture's calm world for one case. The loop puts the world back afterwards.
        std::function<void(FakeInterestWorld&)> setup;
        std::int32_t level;
    };
    const std::vector<Case> cases = {
        {"all calm", [](FakeInterestWorld&) {}, 0},
        {"an alert value of exactly 2",
         [](FakeInterestWorld& w) {
             w.alerts[20] = {5, 5, 2.0f, 5, 5};
         },
         1},
        {"an alert value just above 2",
         [](FakeInterestWorld& w) {
             w.alerts[20] = {5, 5, 2.001f, 5, 5};
         },
         0},
        {"a known object attacking", [](FakeInterestWorld& w) { w.attacking = {7}; }, 2},
        {"a dead known object attacking",
         [](FakeInterestWorld& w) {
             w.attacking = {7};
             w.dead = {7};
         },
         0},
        {"a creature hostile to our side targeting a known object",
         [side](FakeInterestWorld& w) {
             // Both masks hold bit 2 (the values are 4 and 5) and the target 300 is a known key,
             // so all conditions for level 2 are met. The two cases below each break one of them.
             w.aware[300] = {900};
             w.creatures[900] = {side, side | 1u, 300};
         },
         2},
        {"hostile in one mask only",
         [side](FakeInterestWorld& w) {
             w.aware[300] = {900};
             w.creatures[900] = {side, 1u, 300};
         },
         0},
        {"hostile but targeting another object",
         [side](FakeInterestWorld& w) {
             w.aware[300] = {900};
             w.creatures[900] = {side, side, 301};
         },
         0},
        {"alert and combat together",
         [](FakeInterestWorld& w) {
             // The zero alert values alone would give level 1. The attack by 300 raises the result
             // to 2.
             w.alerts[10] = {0, 0, 0, 0, 0};
             w.attacking = {300};
         },
         2},
    };
    for (const Case& c : cases) {
        // A full copy is kept and assigned back at the end of the loop, so one case's attackers or
        // creatures do not leak into the next.
        FakeInterestWorld saved = world_;
        c.setup(world_);
        server_.UpdateKnownSet();
        server_.SendStatus();
        const Status s = TakeStatus();
        EXPECT_EQ(s.alarm, c.level) << c.name;
        EXPECT_EQ(server_.GetAlarmLevel(), c.level) << c.name;
        EXPECT_EQ(s.known.size(), 5u) << c.name << ": every key is sent, dead or not";
        world_ = saved;
    }
}

// Team objects are sent in a network game while the party has one hero. The world offers 41 and 42
// throughout, so an empty list comes from the server half's own decision.
TEST_F(KnownSetTest, PauseAndTeamObjects) {
    world_.paused = true;
    world_.team = {41, 42};
    server_.SendStatus();
    Status s = TakeStatus();
    EXPECT_TRUE(s.paused);
    EXPECT_TRUE(s.team.empty()) << "not a network game";
    world_.network = true;
    player_.GetParty().GetHeroes().emplace_back();
    server_.SendStatus();
    s = TakeStatus();
    EXPECT_EQ(s.team, (Keys{41, 42}));
    player_.GetParty().GetHeroes().emplace_back();
    server_.SendStatus();
    EXPECT_TRUE(TakeStatus().team.empty()) << "two heroes";
}

} // namespace
