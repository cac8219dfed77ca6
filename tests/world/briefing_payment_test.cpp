// Experience shared among heroes, and briefings paid once to the player they
// were offered to, with the mercenaries joining and leaving the party.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mapobjects/server_halves.h"
#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/items_database.h"
#include "gamedata/quests_database.h"
#include "gamedata/spells_database.h"
#include "players/party_item_support.h"
#include "players/player_halves.h"
#include "players/player_server.h"
#include "units/map_item_factory.h"
#include "world/hero_units_fixture.h"

namespace {

using namespace worldfakes;

// One 0x18 message as read from the stream: the unit's id, then the experience given to it.
struct UnitShare {
    std::int32_t unit;
    float share;
};

// The experience messages in a half's outgoing bytes: 0x15 [share] and
// 0x18 [unit][share].
void ReadExperience(CPlayerServer& half, std::vector<float>& shares, std::vector<UnitShare>& unitShares) {
    CMemoryStream& out = half.GetOutgoing();
    const std::uint8_t* bytes = out.GetBuffer();
    const std::size_t size = static_cast<std::size_t>(out.GetSize());
    // The loop has no step of its own: each branch moves on by the length of its message, 1 + 4 =
    // 5 bytes for 0x15 and 1 + 4 + 4 = 9 for 0x18.
    for (std::size_t at = 0; at < size;) {
        // The length is tested before the payload is read, so a message cut short at the end goes
        // to the failure branch and not past the buffer.
        if (bytes[at] == 0x15 && at + 5 <= size) {
            float share;
            // The payload starts one byte after the code and may be unaligned, so it is copied out
            // and not read through a float pointer.
            std::memcpy(&share, bytes + at + 1, 4);
            shares.push_back(share);
            at += 5;
        } else if (bytes[at] == 0x18 && at + 9 <= size) {
            UnitShare entry;
            std::memcpy(&entry.unit, bytes + at + 1, 4);
            std::memcpy(&entry.share, bytes + at + 5, 4);
            unitShares.push_back(entry);
            at += 9;
        } else {
            // After an unknown byte the start of the next message cannot be known, and going on
            // without moving would loop forever.
            ADD_FAILURE() << "unexpected byte " << int(bytes[at]) << " at " << at;
            return;
        }
    }
}

// Adds to the hero fixture what paying a briefing needs: server halves for the players, the spells
// and items databases, party item support, and a factory that puts items into the world. Several
// of these are global, so TearDown has to undo them for the tests that follow.
class BriefingPaymentTest : public HeroUnitsTest {
protected:
    void SetUp() override {
        RegisterPlayerHalves();
        HeroUnitsTest::SetUp();
        const auto spellsImage = gamedatatest::ItemSpellsImage();
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spellsImage.data(), spellsImage.size()));
        const auto itemsImage = gamedatatest::SampleItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
        InstallPartyItems();
        // The factory works on the world's item manager, so it can only be made once the base
        // set-up has run.
        factory = std::make_unique<CMapItemFactory>(*world->GetItemManager());
        // The links carry a plain pointer, and the fixture remains the factory's owner. The world
        // sees the changed links only after SetLinks.
        links.items = factory.get();
        links.aiMap = nullptr;
        world->SetLinks(links);
    }
    // The base tear-down comes first, while the factory that the world's links point to still
    // exists. The global registrations and databases are reset after it.
    void TearDown() override {
        HeroUnitsTest::TearDown();
        factory.reset();
        CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
        SetPartyItemSupport(nullptr);
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        GetQuestsDatabase().ResetForTests();
    }
    CPlayerServer& HalfOf(CPlayer& player) {
        auto* half = dynamic_cast<CPlayerServer*>(player.GetHalf());
        EXPECT_NE(half, nullptr);
        return *half;
    }
    // Places the party's heroes as the player's units.
    void Place(CPlayer& player) {
        std::vector<CHeroRecord*> records = Records(player.GetParty());
        world->PlaceHeroes(&player, records, {30.0f, 30.0f, 0.0f}, kIdentityQuaternion, nullptr);
        // Bytes sent while placing are dropped, because ReadExperience fails on anything that is
        // not an experience message.
        HalfOf(player).GetOutgoing().Clear();
    }
    // Adding experience may change either field, so tests compare the sum and do not depend on how
    // a gain is split between them.
    float Total(const CUnitStats& stats) { return stats.experience + stats.accumulator; }
    std::unique_ptr<CMapItemFactory> factory;
};

TEST_F(BriefingPaymentTest, APlayersLivingHumanoidsShareTheExperience) {
    CPlayer& player = MakePlayer(0);
    // Four heroes, of whom two can share: "cid" is marked dead below and "rex" is a wolf. So 90 is
    // divided by 2, not by 4, and gives 45 each.
    for (const char* key : {"ann", "bob", "cid"})
        AddHeroRecord(player.GetParty(), key);
    AddHeroRecord(player.GetParty(), "rex", "Wolf");
    Place(player);
    const auto& heroes = player.GetParty().GetHeroes();
    ASSERT_NE(UnitOf(heroes[2].unitId), nullptr);
    UnitOf(heroes[2].unitId)->SetDead(true);

    struct Case {
        float amount;
        float share; // to each of ann and bob
    };
    for (const Case& c : {Case{90.0f, 45.0f}, Case{0.0f, 0.0f}, Case{-10.0f, -5.0f}}) {
        SCOPED_TRACE(c.amount);
        // The stats are kept twice over, as the unit in the world and the party's record each hold
        // their own copy and both must receive the share.
        std::vector<CUnitStats> units, records;
        for (const CHeroRecord& hero : heroes) {
            units.push_back(UnitOf(hero.unitId)->GetUnitStats());
            records.push_back(hero.stats);
        }
        world->GiveExperience(&player, c.amount);
        for (std::size_t i = 0; i < heroes.size(); ++i) {
            SCOPED_TRACE(heroes[i].objectName);
            // The first two heroes are ann and bob. An amount of 0 must change nobody.
            const bool shares = i < 2 && c.share != 0.0f;
            CUnitStats unit = units[i], record = records[i];
            // The expected value is made by the same AddExperience on a copy, so the test checks
            // the share handed out and not the rules for adding it.
            if (shares) {
                unit.AddExperience(c.share);
                record.AddExperience(c.share);
            }
            EXPECT_FLOAT_EQ(Total(UnitOf(heroes[i].unitId)->GetUnitStats()), Total(unit));
            EXPECT_FLOAT_EQ(Total(heroes[i].stats), Total(record));
        }
        std::vector<float> shares;
        std::vector<UnitShare> unitShares;
        ReadExperience(HalfOf(player), shares, unitShares);
        // The player gets one message with the share per hero, not one for each hero. A loss is
        // shared and sent as well: -10 gives -5. For 0 nothing is sent.
        EXPECT_EQ(shares, c.share != 0.0f ? std::vector<float>{c.share} : std::vector<float>{});
        EXPECT_TRUE(unitShares.empty());
        HalfOf(player).GetOutgoing().Clear();
    }
}

TEST_F(BriefingPaymentTest, WithoutAPlayerSingleHeroesShareByTheRootOfTheirExperience) {
    struct Case {
        const char* what;
        float first, second;             // the heroes' experience
        float firstShare, secondShare;   // of 50
    };
    // By the rule in the test's name, a share is 50 times the hero's root over the sum of roots.
    // For 100 and 0 that is 50 * 10 / 10 = 50 and 0; for 100 twice, 50 * 10 / 20 = 25 each. With
    // both at 0 the divisor 0.01 avoids 0 / 0 and the shares are 0.
    const Case cases[] = {
        {"100 and 0", 100.0f, 0.0f, 50.0f, 0.0f},
        {"both 0: divisor 0.01", 0.0f, 0.0f, 0.0f, 0.0f},
        {"100 and 100", 100.0f, 100.0f, 25.0f, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again without players and objects, so no hero of the case before can
        // take a share.
        ReleasePlayers();
        for (std::int32_t id : world->GetObjects().Ids())
            world->RemoveObject(id);
        CPlayer& one = MakePlayer(0);
        CPlayer& two = MakePlayer(1);
        // A player with two heroes takes no part.
        CPlayer& pair = MakePlayer(2);
        AddHeroRecord(one.GetParty(), "ann").stats.experience = c.first;
        AddHeroRecord(two.GetParty(), "bob").stats.experience = c.second;
        AddHeroRecord(pair.GetParty(), "cid");
        AddHeroRecord(pair.GetParty(), "dan");
        for (CPlayer* player : {&one, &two, &pair})
            Place(*player);
        // The placed units get the case's experience and an empty accumulator, so unit and record
        // start from the same number.
        for (CPlayer* player : {&one, &two}) {
            const CHeroRecord& hero = player->GetParty().GetHeroes()[0];
            CUnitStats stats = UnitOf(hero.unitId)->GetUnitStats();
            stats.experience = hero.stats.experience;
            stats.accumulator = 0.0f;
            UnitOf(hero.unitId)->SetUnitStats(stats);
        }
        const CUnitStats before = one.GetParty().GetHeroes()[0].stats;
        // A null player means that the amount is not for one party but is divided among the
        // players with a single hero.
        world->GiveExperience(nullptr, 50.0f);
        CUnitStats expected = before;
        expected.AddExperience(c.firstShare);
        EXPECT_FLOAT_EQ(Total(one.GetParty().GetHeroes()[0].stats), Total(expected));
        const std::int32_t ann = one.GetParty().GetHeroes()[0].unitId;
        const std::int32_t bob = two.GetParty().GetHeroes()[0].unitId;
        // All three players are told of both shares, even the one with two heroes who gets
        // nothing, and a share of 0 is sent too. The messages come in the order of the players.
        for (CPlayer* player : {&one, &two, &pair}) {
            std::vector<float> shares;
            std::vector<UnitShare> unitShares;
            ReadExperience(HalfOf(*player), shares, unitShares);
            ASSERT_EQ(unitShares.size(), 2u);
            EXPECT_EQ(unitShares[0].unit, ann);
            EXPECT_NEAR(unitShares[0].share, c.firstShare, 1e-3f);
            EXPECT_EQ(unitShares[1].unit, bob);
            EXPECT_NEAR(unitShares[1].share, c.secondShare, 1e-3f);
        }
    }
}

TEST_F(BriefingPaymentTest, ABriefingIsPaidOnceAndOnlyWhenOffered) {
    // The amounts are chosen for their edges: 12.7 in money must pay 12, and of the two items only
    // "potion" exists, so a payment adds exactly one object.
    QuestBriefing briefing;
    briefing.name = "wolves";
    briefing.exp = 40.0f;
    briefing.money = 12.7f;
    briefing.giveItems = {"potion", "no such item"};
    briefing.giveQuests = {"q.hunt"};
    briefing.completeQuests = {"q.wolves"};
    briefing.availableZones = {"z.forest"};
    briefing.completeZones = {"z.den"};
    ASSERT_TRUE(GetQuestsDatabase().AddBriefing(briefing));

    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    Place(player);
    CNamedVariables& v = player.GetParty().GetVariables();
    // The key has three fields parted by dots, and the last one is the name of the briefing in the
    // database.
    const std::string key = "b.elder.wolves";

    struct Case {
        const char* what;
        int number;
        std::string key;
        float offered; // the key's party variable before; < 0 for none
        bool paid;
    };
    // The refused rows each break one condition. The long key has 2 + 55 + 7 = 64 bytes. The order
    // matters at the end: the last row needs the variable that the paid row has just written.
    const Case cases[] = {
        {"a key not offered", 0, key, -1.0f, false},
        {"a key already completed", 0, key, 2.0f, false},
        {"another player's number", 5, key, 1.0f, false},
        {"a key that breaks out of the script text", 0, "x\")Foo(", 1.0f, false},
        {"a backslash", 0, "b.el\\der.wolves", 1.0f, false},
        {"two fields", 0, "b.wolves", 1.0f, false},
        {"64 bytes", 0, "b." + std::string(55, 'e') + ".wolves", 1.0f, false},
        {"offered", 0, key, 1.0f, true},
        {"completed twice", 0, key, -2.0f /* as the first payment left it */, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values from 0 up are set and -1 removes the variable. The -2 of the last row matches
        // neither branch, so what is there stays.
        if (c.offered >= 0.0f)
            v.Set(c.key, c.offered);
        else if (c.offered == -1.0f)
            v.Remove(c.key);
        const std::int32_t money = player.GetParty().GetMoney();
        const std::size_t objects = player.GetObjects().size();
        const CUnitStats stats = player.GetParty().GetHeroes()[0].stats;
        HalfOf(player).GetOutgoing().Clear();
        // A refused briefing must leave money, objects and experience as they were, so the same
        // checks run for every row with nothing added.
        EXPECT_EQ(world->CompleteBriefing(c.number, c.key), c.paid);
        EXPECT_EQ(player.GetParty().GetMoney(), money + (c.paid ? 12 : 0));
        EXPECT_EQ(player.GetObjects().size(), objects + (c.paid ? 1 : 0));
        CUnitStats expected = stats;
        // The party has one hero, who gets the whole 40.
        if (c.paid)
            expected.AddExperience(40.0f);
        EXPECT_FLOAT_EQ(Total(player.GetParty().GetHeroes()[0].stats), Total(expected));
        if (c.paid) {
            // The variables use 1 for offered or given and 2 for completed. The paid key itself
            // goes from 1 to 2, and that is what refuses the second payment.
            EXPECT_EQ(v.Get(key), 2.0f);
            EXPECT_EQ(v.Get("q.hunt"), 1.0f);
            EXPECT_EQ(v.Get("q.wolves"), 2.0f);
            EXPECT_EQ(v.Get("z.forest"), 1.0f);
            EXPECT_EQ(v.Get("z.den"), 2.0f);
        }
    }
}

TEST_F(BriefingPaymentTest, MercenaryKeysHireAndDismiss) {
    // No briefing is added to the quests database here: the key alone decides. The number after
    // the underscore is the mercenary, and the part before it the deed: n1 and n3 hire, n2 lets
    // the mercenary go but stay in the zone, n10 dismisses.
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    // Already in the party when it is placed, so this mercenary has both a record and a unit to
    // lose.
    AddHeroRecord(player.GetParty(), "merc7");
    Place(player);
    // Mercenary 6 stands in the zone as a unit of the Hero prototype.
    world->AddUnitToServer(NameToObjectId("merc6"), "Hero", "Six", {40.0f, 40.0f, 0.0f});
    ASSERT_NE(UnitOf(NameToObjectId("merc6")), nullptr);
    CNamedVariables& v = player.GetParty().GetVariables();
    const CParty& party = player.GetParty();
    // Searches the party afresh on each call, as hiring and dismissing change the list and an
    // earlier pointer might no longer hold.
    const auto hero = [&](const char* key) {
        for (const CHeroRecord& record : party.GetHeroes())
            if (record.objectName == key)
                return &record;
        // The cast gives this return the same type as the one above, which a lambda without a
        // declared return type requires.
        return static_cast<const CHeroRecord*>(nullptr);
    };

    // Hired while away: the prototype of last resort.
    v.Set("b.merc5.n1_5", 1.0f);
    ASSERT_TRUE(world->CompleteBriefing(0, "b.merc5.n1_5"));
    ASSERT_NE(hero("merc5"), nullptr);
    EXPECT_EQ(hero("merc5")->unitType, "Human Hero");
    // Hiring also leaves a party variable for the mercenary, named after the number in the key and
    // set to 2.
    EXPECT_EQ(v.Get("amerc_5"), 2.0f);
    // Hired in the zone: the unit's own prototype.
    v.Set("b.merc6.n3_6", 1.0f);
    ASSERT_TRUE(world->CompleteBriefing(0, "B.MERC6.N3_6") == false); // not the offered key's spelling
    ASSERT_TRUE(world->CompleteBriefing(0, "b.merc6.n3_6"));
    ASSERT_NE(hero("merc6"), nullptr);
    EXPECT_EQ(hero("merc6")->unitType, "Hero");
    // Leaves at home: the record goes, the unit stays.
    v.Set("b.merc6.n2_6", 1.0f);
    ASSERT_TRUE(world->CompleteBriefing(0, "b.merc6.n2_6"));
    EXPECT_EQ(hero("merc6"), nullptr);
    EXPECT_NE(world->GetObjectById(NameToObjectId("merc6")), nullptr);
    // Dismissed: the record and the unit go.
    v.Set("b.merc7.n10_7", 1.0f);
    ASSERT_TRUE(world->CompleteBriefing(0, "b.merc7.n10_7"));
    EXPECT_EQ(hero("merc7"), nullptr);
    EXPECT_EQ(world->GetObjectById(NameToObjectId("merc7")), nullptr);
    EXPECT_NE(hero("ann"), nullptr);
}

TEST_F(BriefingPaymentTest, BriefingZonesRunTheScriptsAndNetworkGamesReport) {
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    Place(player);
    player.GetParty().GetVariables().Set("b.elder.talk", 1.0f);
    struct Case {
        std::int32_t zoneType;
        int passes;
    };
    for (const Case& c : {Case{kZoneGame, 0}, Case{kZoneBrief, 5}}) {
        SCOPED_TRACE(c.zoneType);
        // The key is offered anew for each case, since a briefing is only taken while its variable
        // is 1.
        player.GetParty().GetVariables().Set("b.elder.talk", 1.0f);
        world->SetZoneType(c.zoneType);
        // The counter runs on through the whole test, so only its growth during the call is
        // compared: 0 passes in a game zone, 5 in a briefing zone.
        const int before = scripts.map;
        ASSERT_TRUE(world->CompleteBriefing(0, "b.elder.talk"));
        EXPECT_EQ(scripts.map - before, c.passes);
    }
    // A network game's client reports the briefing's name and pays nothing.
    std::vector<std::string> reported;
    world->SetBriefingReporter([&](const std::string& name) { reported.push_back(name); });
    ASSERT_EQ(world->SetMode(2), 2);
    const std::int32_t money = player.GetParty().GetMoney();
    // Nothing sets the key back to 1 after the loop, yet the client accepts and reports it.
    EXPECT_TRUE(world->CompleteBriefing(0, "b.elder.talk"));
    EXPECT_FALSE(world->CompleteBriefing(0, "x\")Foo("));
    // Only the last field of the key is reported. The malformed key is turned down before it
    // reaches the reporter, so the list holds one name.
    EXPECT_EQ(reported, std::vector<std::string>{"talk"});
    EXPECT_EQ(player.GetParty().GetMoney(), money);
}

} // namespace
