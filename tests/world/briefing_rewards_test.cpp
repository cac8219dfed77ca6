// The mercenaries' briefing keys of the players' parties and the count of
// their living heroes.
#include <gtest/gtest.h>

#include "foundation/named_variables.h"
#include "players/party.h"
#include "players/player.h"
#include "world/world_fixture.h"

namespace {

using namespace worldfakes;

// Checks how the server world counts a party's living heroes and how RecalcMercBriefings turns a
// mercenary's history into the party variables that its briefings read. MakePlayer creates a
// player in the world's player manager, and AddHero gives its party a hero record and the world a
// unit under the same id. The variable tests write the input keys, run the recalculation and read
// the keys back from the same party. The made list holds the players until they are released,
// which happens before the world is torn down.
class MercenaryKeysTest : public ServerWorldTest {
protected:
    // The number set here is the one that GetMercsNumber is later asked with, so players that live
    // at the same time need different numbers.
    CPlayer& MakePlayer(int number) {
        CPlayer* player = world->GetPlayerManager().CreatePlayer();
        EXPECT_NE(player, nullptr);
        player->SetNumber(number);
        made.push_back(player);
        return *player;
    }
    // The players come from the world's player manager, so they are released before the base class
    // takes the world down.
    void TearDown() override {
        for (CPlayer* player : made)
            player->Release();
        made.clear();
        ServerWorldTest::TearDown();
    }
    // A hero whose unit stands in the world, living or dead.
    void AddHero(CPlayer& player, const std::string& key, bool dead = false) {
        CHeroRecord* hero = player.GetParty().AddHero(key, "Human Hero", "");
        ASSERT_NE(hero, nullptr);
        // Record and unit share the id derived from the key. Two heroes with the same key would
        // therefore point at one unit.
        hero->unitId = NameToObjectId(key);
        AddUnit(hero->unitId, {0, 0, 0}).dead = dead;
    }
    std::vector<CPlayer*> made;
};

TEST_F(MercenaryKeysTest, MercsNumberCountsLivingHeroesLessOne) {
    CPlayer& three = MakePlayer(1);
    for (const char* key : {"hero", "merc1", "merc2"})
        AddHero(three, key);
    // One hero, and it is dead: no living heroes less one gives -1, so the count is not held at
    // zero.
    CPlayer& fallen = MakePlayer(2);
    AddHero(fallen, "hero2", true);
    CPlayer& mixed = MakePlayer(3);
    AddHero(mixed, "hero3");
    AddHero(mixed, "merc4", true);
    // A hero whose unit is not in the world does not count.
    mixed.GetParty().AddHero("merc5", "Human Hero", "")->unitId = NameToObjectId("merc5");
    struct Case {
        int number, expected;
    };
    // Number 3 has one living hero, one dead and one without a unit, so 1 - 1 = 0. Number 9
    // belongs to no player and answers 0, not the -1 of a party without living heroes.
    for (const Case& c : {Case{1, 2}, Case{2, -1}, Case{3, 0}, Case{9, 0}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(world->GetMercsNumber(c.number), c.expected);
    }
}

TEST_F(MercenaryKeysTest, KeysOfAMercenaryOutsideTheParty) {
    struct Case {
        const char* what;
        float a, k8, k10;
        int heroes; // living heroes: M = heroes - 1
        float k1, k2, k3, k9, k11;
    };
    // With amerc_3 at 1, two living heroes give the offer key n1, while three give n9 instead.
    // With amerc_3 at 2 the answer moves to n3. A 1 in n8 or n10 leaves the five result keys at 0
    // for a mercenary already met.
    const Case cases[] = {
        {"offered once", 1.0f, 0.0f, 0.0f, 2, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"hired before", 2.0f, 0.0f, 0.0f, 2, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {"party full", 1.0f, 0.0f, 0.0f, 3, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        // Never met: only the offer key changes (K2 keeps the 1 set below).
        {"never met", 0.0f, 0.0f, 0.0f, 2, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {"never met, refused", 0.0f, 1.0f, 0.0f, 2, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"refused", 1.0f, 1.0f, 0.0f, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"dismissed", 1.0f, 0.0f, 1.0f, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's player goes first, so that player number 0 belongs to this case's party
        // alone and its variables start fresh.
        for (CPlayer* player : made)
            player->Release();
        made.clear();
        CPlayer& player = MakePlayer(0);
        // The case text is part of the hero key, which gives the units of different cases
        // different ids.
        for (int h = 0; h < c.heroes; ++h)
            AddHero(player, "hero" + std::to_string(h) + c.what);
        CNamedVariables& v = player.GetParty().GetVariables();
        v.Set("amerc_3", c.a);
        v.Set("b.merc3.n8_3", c.k8);
        v.Set("b.merc3.n10_3", c.k10);
        // The key starts at 1 so that a written 0 can be told from a key left alone: the "never
        // met" rows must still read 1 here.
        v.Set("b.merc3.n2_3", 1.0f);
        world->RecalcMercBriefings();
        EXPECT_EQ(v.Get("b.merc3.n1_3"), c.k1);
        EXPECT_EQ(v.Get("b.merc3.n2_3"), c.k2);
        EXPECT_EQ(v.Get("b.merc3.n3_3"), c.k3);
        EXPECT_EQ(v.Get("b.merc3.n9_3"), c.k9);
        EXPECT_EQ(v.Get("b.merc3.n11_3"), c.k11);
        // A dismissal forgets that the mercenary was ever met.
        EXPECT_EQ(v.Get("amerc_3"), c.k10 != 0.0f ? 0.0f : c.a);
        for (std::int32_t id : world->GetObjects().Ids())
            world->RemoveObject(id);
    }
}

TEST_F(MercenaryKeysTest, AMercenaryInThePartyMayLeaveOnlyAtHome) {
    CPlayer& player = MakePlayer(0);
    AddHero(player, "hero");
    AddHero(player, "merc7");
    CNamedVariables& v = player.GetParty().GetVariables();
    struct Case {
        const char* zone;
        float k10, k2;
    };
    // The first row leaves n2_7 at 1, so the 0 of the second row has to be written by the
    // recalculation: a dismissal outweighs the zone that allowed leaving before.
    for (const Case& c : {Case{"BZ14H", 0.0f, 1.0f}, Case{"bz14h", 1.0f, 0.0f}, Case{"bz1g", 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.zone);
        v.Set("b.merc7.n10_7", c.k10);
        // Both keys start at 1, so the zeros read below show that the recalculation cleared them
        // for a mercenary who is in the party.
        v.Set("b.merc7.n1_7", 1.0f);
        v.Set("b.merc7.n8_7", 1.0f);
        world->SetZoneName(c.zone);
        world->RecalcMercBriefings();
        EXPECT_EQ(v.Get("b.merc7.n2_7"), c.k2);
        EXPECT_EQ(v.Get("b.merc7.n1_7"), 0.0f);
        EXPECT_EQ(v.Get("b.merc7.n8_7"), 0.0f);
        EXPECT_EQ(v.Get("b.merc7.n11_7"), 0.0f);
    }
    // The other mercenaries, never met, are offered.
    EXPECT_EQ(v.Get("b.merc1.n11_1"), 1.0f);
}

} // namespace
