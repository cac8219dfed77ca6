// A player's combat status as the server world answers it: its units'
// detection margins make it 1, and a hostile unit that sees one of them and
// has it as the target of its current Aggression makes it 2. The units'
// server halves read the level back through the world.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/motivations.h"
#include "ai/unit_logic.h"
#include "mapobjects/server_halves.h"
#include "players/player.h"
#include "players/player_halves.h"
#include "players/player_protocol.h"
#include "players/player_server.h"
#include "units/unit_server.h"
#include "world/hero_units_fixture.h"
#include "world/world_players.h"
#include "world/world_unit_server.h"

namespace {

using namespace worldfakes;

class CombatStatusTest : public HeroUnitsTest {
protected:
    void SetUp() override {
        RegisterPlayerHalves();
        HeroUnitsTest::SetUp();
        players = std::make_unique<CWorldServerPlayers>(*world);
    }
    void TearDown() override {
        for (CPlayer* p : made)
            if (auto* half = dynamic_cast<CPlayerServer*>(p->GetHalf()))
                half->SetInterestWorld(nullptr);
        HeroUnitsTest::TearDown();
        players.reset();
        CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
    }
    static CUnitServer* HalfOf(CUnit* unit) {
        return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    }

    std::unique_ptr<CWorldServerPlayers> players;
};

TEST_F(CombatStatusTest, TheStatusComesFromTheUnitsMarginsAndTheEnemiesThatFightThem) {
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    CHeroRecord& record = player.GetParty().GetHeroes()[0];
    world->PlaceHeroes(&player, Records(player.GetParty()), {30.0f, 30.0f, 0.0f}, kIdentityQuaternion,
                       nullptr);
    CUnit* ann = UnitOf(record.unitId);
    world->AddUnitToServer(77, "Wolf", "wolf", {32.0f, 30.0f, 0.0f});
    CUnit* wolf = UnitOf(77);
    ASSERT_TRUE(ann && wolf);
    wolf->SetSide(5);
    // The player's side bit (1 << number 0) and ann's side are the wolf's enemies.
    wolf->SetEnemySides(1u | (1u << ann->GetSide()));
    auto* half = dynamic_cast<CPlayerServer*>(player.GetHalf());
    ASSERT_NE(half, nullptr);
    half->SetInterestWorld(players.get());
    CWorldUnitServer units(*world);
    const auto status = [&] {
        half->UpdateKnownSet();
        half->SendStatus();
        return half->GetAlarmLevel();
    };

    // Nothing near: no danger, margins at 3.0 each.
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(units.GetAlertState(&player), 0);
    float values[5] = {};
    ASSERT_TRUE(players->GetAlertValues(ann->GetKey(), values));
    for (float v : values)
        EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_FALSE(players->GetAlertValues(424242, values));
    std::uint32_t first = 0, second = 0;
    std::int32_t target = 0;
    EXPECT_FALSE(players->GetCreatureSides(424242, first, second, target));
    EXPECT_FALSE(players->IsAttacking(424242));

    // A margin of 2.0 or less is danger of discovery.
    struct Margin {
        float hearing;
        int level;
    };
    for (const Margin& m : {Margin{2.01f, 0}, Margin{2.0f, 1}, Margin{0.5f, 1}, Margin{3.0f, 0}}) {
        const float margins[CUnit::kDetectionMargins] = {3.0f, 3.0f, m.hearing, 3.0f, 3.0f};
        ann->SetDetectionMargins(margins);
        EXPECT_EQ(status(), m.level) << m.hearing;
        EXPECT_EQ(units.GetAlertState(&player), m.level) << m.hearing;
    }

    // The wolf sees ann: aware of her, but not yet fighting her.
    CUnitLogic& brain = HalfOf(wolf)->GetLogic();
    brain.record.seen.emplace_back(ann);
    std::vector<std::int32_t> aware;
    players->GetAwareCreatures(ann->GetKey(), aware);
    EXPECT_EQ(aware, std::vector<std::int32_t>{77});
    ASSERT_TRUE(players->GetCreatureSides(77, first, second, target));
    EXPECT_EQ(first, wolf->GetEnemySides());
    EXPECT_EQ(second, wolf->GetTargetMask());
    EXPECT_EQ(target, -1);
    EXPECT_EQ(status(), 0);

    // Attacked by ann, the wolf fights her: combat.
    brain.AddMotivation(new CAggressionMotivation(1));
    brain.attacker.Attach(ann);
    brain.ChooseMotivation();
    ASSERT_EQ(brain.GetAggressionTarget(), ann);
    ASSERT_TRUE(players->GetCreatureSides(77, first, second, target));
    EXPECT_EQ(target, ann->GetKey());
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(units.GetAlertState(&player), 2);
    EXPECT_EQ(units.GetAlertState(nullptr), 0);

    // Its half takes the attack order over: the wolf is attacking.
    EXPECT_FALSE(players->IsAttacking(77));
    HalfOf(wolf)->Segment();
    EXPECT_TRUE(players->IsAttacking(77));

    // A wolf whose target mask leaves the player's side out does not count.
    wolf->SetTargetMask(~1u);
    EXPECT_EQ(status(), 0);
    brain.ClearAll();
}

TEST_F(CombatStatusTest, AFightTheUnitsSeeIsCombatWhoeverItIsAgainst) {
    // The player's units perceive what their brains see: those objects join
    // the known set, and one of them attacking anybody is combat.
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    CHeroRecord& record = player.GetParty().GetHeroes()[0];
    world->PlaceHeroes(&player, Records(player.GetParty()), {30.0f, 30.0f, 0.0f}, kIdentityQuaternion,
                       nullptr);
    CUnit* ann = UnitOf(record.unitId);
    world->AddUnitToServer(77, "Wolf", "wolf", {40.0f, 30.0f, 0.0f});
    world->AddUnitToServer(78, "Wolf", "villager", {41.0f, 30.0f, 0.0f});
    CUnit* wolf = UnitOf(77);
    CUnit* villager = UnitOf(78);
    ASSERT_TRUE(ann && wolf && villager);
    wolf->SetSide(5);
    villager->SetSide(6);
    wolf->SetEnemySides(1u << 6);
    auto* half = dynamic_cast<CPlayerServer*>(player.GetHalf());
    ASSERT_NE(half, nullptr);
    half->SetInterestWorld(players.get());
    const auto status = [&] {
        half->UpdateKnownSet();
        half->SendStatus();
        return half->GetAlarmLevel();
    };

    // The wolf fights the villager; nobody of the player's sees it.
    CUnitLogic& wolfBrain = HalfOf(wolf)->GetLogic();
    wolfBrain.record.seen.emplace_back(villager);
    wolfBrain.AddMotivation(new CAggressionMotivation(1));
    wolfBrain.attacker.Attach(villager);
    wolfBrain.ChooseMotivation();
    ASSERT_EQ(wolfBrain.GetAggressionTarget(), villager);
    HalfOf(wolf)->Segment();
    ASSERT_TRUE(players->IsAttacking(77));
    std::vector<std::int32_t> perceived;
    players->GetPerceived(ann->GetKey(), perceived);
    EXPECT_TRUE(perceived.empty());
    EXPECT_EQ(status(), 0);
    EXPECT_FALSE(half->Knows(77));

    // Ann sees the wolf, not the villager: the wolf is known, and its fight is combat.
    CUnitLogic& annBrain = HalfOf(ann)->GetLogic();
    annBrain.record.seen.emplace_back(wolf);
    players->GetPerceived(ann->GetKey(), perceived);
    EXPECT_EQ(perceived, std::vector<std::int32_t>{77});
    EXPECT_EQ(status(), 2);
    EXPECT_TRUE(half->Knows(77));
    EXPECT_FALSE(half->Knows(78));

    // Seeing only the villager, who does not attack, is no combat.
    annBrain.record.seen.clear();
    annBrain.record.seen.emplace_back(villager);
    EXPECT_EQ(status(), 0);
    EXPECT_TRUE(half->Knows(78));
    EXPECT_FALSE(half->Knows(77));
    annBrain.ClearAll();
    wolfBrain.ClearAll();
}

} // namespace
