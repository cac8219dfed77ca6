// A party's heroes placed as units of the server world: the row behind the
// entry point, saved places, replaced objects, equipment copies with their
// origins, the player's ownership and the "Heroes" script.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/unit_logic.h"
#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "players/hero_outfitter.h"
#include "players/party_item_support.h"
#include "units/unit_item_link.h"
#include "units/unit_motivations.h"
#include "units/unit_server_params.h"
#include "units/unit_stats.h"
#include "world/hero_placement.h"
#include "world/hero_units_fixture.h"

namespace {

using namespace worldfakes;

// Places hero records in a real server world and compares the resulting units with the records,
// the saved places and the party items they came from. Most tests fill a party, call PlaceHeroes
// and look the units up again by the ids in their records. The fixture adds spells, items and
// party item support to the unit world, since equipment has to be created and copied. The last
// test needs no world: it derives body part names from a small units database of its own.
class HeroPlacementTest : public HeroUnitsTest {
protected:
    void SetUp() override {
        HeroUnitsTest::SetUp();
        const auto spellsImage = gamedatatest::ItemSpellsImage();
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spellsImage.data(), spellsImage.size()));
        const auto itemsImage = gamedatatest::SampleItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
        InstallPartyItems();
        party.Init();
    }
    // The party is emptied while the world, the item support and both databases are still there,
    // and the shared support and databases are reset only after the world has gone.
    void TearDown() override {
        party.Clear(true);
        HeroUnitsTest::TearDown();
        SetPartyItemSupport(nullptr);
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
    }
    // A rotation by `angle` about z.
    static Quaternion About(float angle) {
        // The component order is w, x, y, z, with half the angle in each term: a quarter turn
        // gives w and z of about 0.7071.
        return {std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f)};
    }
    CParty party;
};

TEST_F(HeroPlacementTest, HeroesStandInARowBehindTheEntryPoint) {
    const float pi = 3.14159265f;
    struct Case {
        const char* what;
        Quaternion orientation;
        // This is the heading plus half a turn, in radians. Facing +x gives pi, so the three
        // heroes stand at x = 40, 38.8 and 37.6 with y staying at 50.
        float behind; // the direction of the row
    };
    // The +y and -y cases share the same w, about 0.7071, so the sign of z alone tells them apart.
    // For w past -1 the clamped half angle is pi, the heading 2 pi and the row direction 3 pi,
    // which points the same way as pi.
    const Case cases[] = {
        {"facing +x", {1.0f, 0.0f, 0.0f, 0.0f}, pi},
        {"facing +y", About(pi / 2.0f), pi / 2.0f + pi},
        {"facing -y (negative z)", About(-pi / 2.0f), -pi / 2.0f + pi},
        // A rounded unit quaternion whose w lies just outside -1..1 (with a
        // turn large enough to be taken) faces as its clamped w says.
        {"w past 1", {std::nextafter(1.0f, 2.0f), 0.0f, 0.0f, 1e-3f}, pi},
        {"w past -1", {std::nextafter(-1.0f, -2.0f), 0.0f, 0.0f, 1e-3f}, 3.0f * pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        party.Clear(true);
        for (const char* key : {"ann", "bob", "cid"})
            AddHeroRecord(party, key);
        const Vector3 entry{40.0f, 50.0f, 0.0f};
        world->PlaceHeroes(nullptr, Records(party), entry, c.orientation, nullptr);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            CUnit* unit = UnitOf(party.GetHeroes()[static_cast<std::size_t>(i)].unitId);
            ASSERT_NE(unit, nullptr);
            const Vector3 at = unit->GetLocalPosition();
            // Hero 0 stands on the entry point itself and the others follow at steps of 1.2.
            EXPECT_NEAR(at.x, entry.x + 1.2f * i * std::cos(c.behind), 1e-3f);
            EXPECT_NEAR(at.y, entry.y + 1.2f * i * std::sin(c.behind), 1e-3f);
            // An arc cosine of a w outside -1..1 would be NaN and would spread to the position.
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
        }
    }
}

TEST_F(HeroPlacementTest, SavedPlacesWinAndExistingObjectsAreReplaced) {
    AddHeroRecord(party, "ann");
    AddHeroRecord(party, "bob");
    CHeroRecord& ann = party.GetHeroes()[0];
    const std::int32_t annId = ann.unitId, bobId = party.GetHeroes()[1].unitId;
    // An object already under ann's id leaves for the hero.
    FakeObject& squatter = AddUnit(annId, {1, 1, 0});
    EXPECT_EQ(world->GetObjectById(annId), &squatter);
    // The list holds bob alone, at index 0 although he is the party's second hero, so an entry has
    // to be matched by unit id and not by position. Ann has no entry and falls back to the row.
    std::vector<CWorldServer::HeroPlacement> saved(1);
    saved[0].unitId = bobId;
    saved[0].position = {70.0f, 71.0f, 0.0f};
    saved[0].orientation = About(1.0f);
    saved[0].posture = 1;
    saved[0].weaponSlot = 2;
    // With no saved entry, ann's posture and weapon come from her record: 3 and 1, against bob's
    // saved 1 and 2.
    ann.posture = 3;
    ann.weaponSet = 1;
    world->PlaceHeroes(nullptr, Records(party), {10.0f, 10.0f, 0.0f}, kIdentityQuaternion, &saved);
    // The old object must be detached as well as lose its id to the hero.
    EXPECT_GT(squatter.detaches, 0);
    EXPECT_NE(world->GetObjectById(annId), static_cast<IWorldObject*>(&squatter));
    CUnit* first = UnitOf(annId);
    CUnit* second = UnitOf(bobId);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->GetLocalPosition().x, 70.0f, 1e-4f);
    EXPECT_NEAR(second->GetLocalPosition().y, 71.0f, 1e-4f);
    struct Case {
        const char* what;
        CUnit* unit;
        std::int32_t requestedPosture, wantedWeapon;
    };
    for (const Case& c : {Case{"row", first, 3, 1}, Case{"saved", second, 1, 2}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.unit->GetRequestedPosture(), c.requestedPosture);
        EXPECT_EQ(c.unit->GetWantedWeapon(), c.wantedWeapon);
    }
}

TEST_F(HeroPlacementTest, HeroesAreThePlayersAndCarryCopiesOfThePartyItems) {
    CPlayer& player = MakePlayer(0);
    CHeroRecord& hero = AddHeroRecord(player.GetParty(), "ann");
    hero.stats.experience = 321.0f;
    hero.initiative = 2;
    CParty& owner = player.GetParty();
    CItem* sword = world->GetItemManager()->CreateItem("sword.iron");
    CItem* helmet = world->GetItemManager()->CreateItem("helmet.iron");
    CItem* potion = world->GetItemManager()->CreateItem("potion");
    ASSERT_TRUE(sword && helmet && potion);
    // Starting from an empty record makes slot 0 of each kind the item added below.
    hero.ClearItems();
    auto* partySword = static_cast<CItem*>(hero.AddWeapon(owner, sword));
    auto* partyHelmet = static_cast<CItem*>(hero.AddArmor(owner, helmet));
    auto* partyPotion = static_cast<CItem*>(hero.AddQuickItem(owner, potion));
    ASSERT_TRUE(partySword && partyHelmet && partyPotion);
    // Count and energy are set on the party's item to tell what a copy keeps from what placement
    // renews.
    partyPotion->count = 4;
    partyPotion->magicEnergy = 0.0f;
    for (CItem* item : {sword, helmet, potion})
        ReleaseIfUnheld(item);

    world->PlaceHeroes(&player, Records(owner), {30.0f, 30.0f, 0.0f}, kIdentityQuaternion, nullptr);
    CUnit* unit = UnitOf(hero.unitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetPlayer(), static_cast<IUnitPlayer*>(&player));
    EXPECT_NE(player.FindUnit(hero.unitId), nullptr);
    EXPECT_STREQ(unit->GetName(), "ann");
    EXPECT_EQ(unit->GetInitiativeMode(), 2);
    // Exact equality is right here, as the value is carried over and not computed.
    EXPECT_EQ(unit->GetUnitStats().experience, 321.0f);
    EXPECT_EQ(unit->GetSide(), 0);

    struct Case {
        const char* what;
        IUnitItem* held;
        CItem* source;
    };
    const Case cases[] = {
        {"weapon", unit->GetWeapon(0), partySword},
        {"armour", unit->GetArmor(0), partyHelmet},
        {"quick item", unit->GetQuickItem(0), partyPotion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.held, nullptr);
        CItem* copy = LinkedItem(c.held);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.source); // a copy, not the party's own item
        // The copy has its own identity but records the key of the party item it came from, which
        // ties the two together; its owner is the world's item manager.
        EXPECT_EQ(copy->GetOriginKey(), c.source->GetKey());
        EXPECT_EQ(copy->GetOwner(), world->GetItemManager());
    }
    CItem* potionCopy = LinkedItem(unit->GetQuickItem(0));
    // The count of 4 comes across, while the energy of 0 does not: the copy enters with its
    // maximum.
    EXPECT_EQ(potionCopy->count, 4);
    EXPECT_EQ(potionCopy->magicEnergy, potionCopy->maxMagicEnergy);

    // The player's units join the map scripts' "Heroes" group.
    const std::string add = "AddObject( Heroes, GetObjectByID( \"" + std::to_string(hero.unitId) + "\" ) )";
    // The whole script is compared, so one hero must yield one AddObject call and nothing else.
    // For a unit id of 7 the text is WorldScript(AddObject( Heroes, GetObjectByID( "7" ) )).
    EXPECT_EQ(world->GetHeroScript(), "WorldScript(" + add + ")");
}

TEST_F(HeroPlacementTest, HeroesOfTheSampleKindsEnterWithTheirFullHitPoints) {
    // Hero stats as a new party makes them from the sample units: the kind a
    // new game starts with and the campaign's own hero kind. Heroes are named
    // units, which take their maximum from their experience and strength, so
    // each kind must bring enough of both to stand with more than nothing.
    UnitBlockContext context;
    context.database = &units;
    // The fixture's outfitter leaves hero stats untouched, so the real one is called directly to
    // fill them. It is not installed, and the fixture's stays in place for the placement itself.
    CHeroOutfitter real(context);
    CPlayer& player = MakePlayer(0);
    for (const char* kind : {"Human Hero", "Hero"}) {
        SCOPED_TRACE(kind);
        // The same player serves both kinds, so the earlier hero must leave before Records gathers
        // the party.
        player.GetParty().Clear(true);
        CHeroRecord& hero = AddHeroRecord(player.GetParty(), "ann", kind);
        real.CreateHeroStats(kind, hero.stats);
        world->PlaceHeroes(&player, Records(player.GetParty()), {30.0f, 30.0f, 0.0f}, kIdentityQuaternion,
                           nullptr);
        CUnit* unit = UnitOf(hero.unitId);
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(unit->IsNamed());
        ObjectParams params;
        ASSERT_TRUE(ReadUnitParams(*unit, params));
        EXPECT_GT(params.maxHitPoints, 10.0f);
        // The tolerance is relative, a thousandth of the maximum: 0.12 for a unit with 120 points.
        EXPECT_NEAR(params.hitPoints, params.maxHitPoints, 1e-3f * params.maxHitPoints);
        EXPECT_FALSE(unit->IsDead());
    }
}

TEST_F(HeroPlacementTest, TheFirstZonesOpeningNearItsStart) {
    CHeroRecord& hero = AddHeroRecord(party, "ann");
    hero.posture = 0; // units start with 2
    // The opening plays in zones named zone1... within sqrt(300) of (54, 138);
    // there the heroes keep their own posture.
    struct Case {
        const char* zone;
        float distance;
        bool opening;
    };
    // The limit is about 17.32: 17.3 squared is 299.29 and lies inside, 17.4 squared is 302.76 and
    // lies outside. The names show that case is ignored, that text may follow "zone1", and that a
    // name shorter than the prefix does not match.
    const Case cases[] = {
        {"Zone1a", 17.3f, true}, {"zone1", 17.4f, false}, {"ZONE1", 0.0f, true},
        {"zone2", 0.0f, false},  {"zon", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.distance));
        world->SetZoneName(c.zone);
        // The same record is placed again in each case, so the unit looked up below is the one
        // from the latest placement.
        world->PlaceHeroes(nullptr, {&hero}, {54.0f + c.distance, 138.0f, 0.0f}, kIdentityQuaternion, nullptr);
        // A case without the opening follows one with it, so the script must hold the latest
        // placement's text and not gather up earlier ones.
        const bool plays = world->GetHeroScript().find("PlayAnimation(GetObjectByName( \"hero\" ),\"uspecial25\")") !=
                           std::string::npos;
        EXPECT_EQ(plays, c.opening);
        CUnit* unit = UnitOf(hero.unitId);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetType(), 50);
        // In the opening the record's posture of 0 is not applied and the unit's initial 2
        // remains; elsewhere the 0 replaces it.
        EXPECT_EQ(unit->GetRequestedPosture(), c.opening ? 2 : 0);
    }
}

// Every placed hero obeys a player: its brain starts over with a Player
// motivation alone and no action, with or without an owner; a hero that
// follows another in a game zone takes it as its target.
TEST_F(HeroPlacementTest, PlacedHeroesStartOverUnderAPlayerMotivation) {
    struct Case {
        const char* what;
        bool withPlayer;
    };
    for (const Case& c : {Case{"a player's party", true}, Case{"no player", false}}) {
        SCOPED_TRACE(c.what);
        party.Clear(true);
        // The id is copied as a number, so it stays valid whatever adding bob does to the party's
        // list.
        const std::int32_t ann = AddHeroRecord(party, "ann").unitId;
        CHeroRecord& bobRecord = AddHeroRecord(party, "bob");
        bobRecord.linkedUnit = ann;
        const std::int32_t bob = bobRecord.unitId;
        CPlayer* player = c.withPlayer ? &MakePlayer(0) : nullptr;
        world->PlaceHeroes(player, Records(party), {40.0f, 50.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, nullptr);
        for (const std::int32_t id : {ann, bob}) {
            SCOPED_TRACE(id);
            CUnitLogic* brain = BrainOf(UnitOf(id));
            ASSERT_NE(brain, nullptr);
            // A count of one together with the lookup below proves that the Player motivation is
            // there and that no other motivation is beside it.
            ASSERT_EQ(brain->GetMotivations().size(), 1u);
            EXPECT_NE(FindPlayerMotivation(*brain), nullptr);
            EXPECT_EQ(brain->GetActionState(), kBrainIdle);
        }
        EXPECT_EQ(BrainOf(UnitOf(ann))->GetPlayerTarget(), nullptr);
        EXPECT_EQ(BrainOf(UnitOf(bob))->GetPlayerTarget(), UnitOf(ann));
    }
}

TEST_F(HeroPlacementTest, AScriptUnitBelongsToNoPlayerAndRunsNoScript) {
    // The number of world script blocks is taken beforehand because a fresh world may already hold
    // some; what matters is that adding the unit leaves it unchanged.
    const int blocks = static_cast<int>(world->GetMapScripts().GetWorldBlocks().size());
    world->AddUnitToServer(5000, "Hero", "guard", {25.0f, 26.0f, 0.0f});
    CUnit* unit = UnitOf(5000);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetPlayer(), nullptr);
    EXPECT_STREQ(unit->GetName(), "guard");
    EXPECT_NEAR(unit->GetLocalPosition().x, 25.0f, 1e-4f);
    EXPECT_EQ(static_cast<int>(world->GetMapScripts().GetWorldBlocks().size()), blocks);
}

TEST(HeroBodyParts, TheHairPartFollowsThePrototypesHairNumber) {
    // Prototypes with hair 2, no hair (-1) and no hair field (0), and one
    // the database does not hold (1).
    testsupport::TempDir dir;
    using namespace unitsdbwriter;
    reswriter::ResPackWriter pack;
    pack.Add("units.udb", UnitsDatabaseImage({
                              {kStatsTable, {Stats("human", 50, "fpmarker")}},
                              {kPrototypeTable,
                               {Prototype("Hero", "human", 120.0f, 60.0f).Int(4, 2),
                                Prototype("Bald", "human", 100.0f, 0.0f).Int(4, -1),
                                Prototype("Plain", "human", 100.0f, 0.0f)}},
                          }));
    pack.WriteFile(dir.file("database.res"));
    CUnitsDatabase units;
    ASSERT_EQ(units.Load(dir.path().string() + "/", "database.res"), 1);
    CUnitPrototypeSource source(units);
    // These are the parts of a bald hero, in the order the function must return them; the
    // comparison below is sensitive to order.
    const std::vector<std::string> bare = {"hd",  "bd",  "hp",  "lh1", "lh2", "lh3", "rh1", "rh2",
                                           "rh3", "ll1", "ll2", "ll3", "rl1", "rl2", "rl3"};
    struct Case {
        const char* prototype;
        int hair;
        const char* part; // after "hp", or none
    };
    // The number is written with two digits, so 2 becomes "hr.02". Zero is a real hair part, and
    // only -1 leaves the part out. A prototype that is not in the database gets hair 1.
    const Case cases[] = {
        {"Hero", 2, "hr.02"}, {"Bald", -1, nullptr}, {"Plain", 0, "hr.00"}, {"Nobody", 1, "hr.01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prototype);
        EXPECT_EQ(HeroHairNumber(&source, c.prototype), c.hair);
        std::vector<std::string> expected = bare;
        // Index 3 is the place just after "hd", "bd" and "hp", so hair 2 gives hd, bd, hp, hr.02,
        // lh1 and so on.
        if (c.part)
            expected.insert(expected.begin() + 3, c.part);
        EXPECT_EQ(HeroBodyPartNames(HeroHairNumber(&source, c.prototype)), expected);
    }
    // Without a units database every prototype is unknown.
    EXPECT_EQ(HeroHairNumber(nullptr, "Hero"), 1);
}

} // namespace
