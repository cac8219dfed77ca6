// The sample zone served to the client world of the same process: the
// player's hero tames the zone's wolf and loots the traveller's body with the
// orders the client sends, as a player's clicks send them, and both worlds
// agree on what came of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "ai/perception.h"
#include "effects/particle.h"
#include "foundation/lz_codec.h"
#include "mapobjects/server_halves.h"
#include "players/hero_outfitter.h"
#include "players/party.h"
#include "players/party_items.h"
#include "players/player.h"
#include "players/player_client.h"
#include "players/player_halves.h"
#include "players/player_protocol.h"
#include "players/player_server.h"
#include "sample_zone_fixture.h"
#include "services/world_facades.h"
#include "spells/world_loot.h"
#include "units/combat_rules.h"
#include "units/map_item_factory.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/unit_stats.h"
#include "world/world_client.h"
#include "world/world_players.h"
#include "world/world_script_runner.h"
#include "world/world_server.h"
#include "writers/sample_mob.h"

namespace {

class SampleSkills : public SamplePlayersFixture {
protected:
    static constexpr std::uint32_t kSeed = 5150;
    void EndWorld() override {
        client_.reset();
        if (world_) {
            world_->GetMapScripts().SetWorld(nullptr);
            world_->GetConsoleScripts().SetWorld(nullptr);
        }
        SampleZoneFixture::EndWorld();
        scripts_.reset();
        loot_.reset();
        items_.reset();
    }

    // The links the program gives its server world for this: the zone's
    // mission script runs, units carry their items and bodies are looted
    // through the world's loot collector.
    void AddLinks(WorldServerLinks& links) override {
        players_->SetLogSink([this](const std::string& line) { serverLog_ += line + "\n"; });
        scripts_ = std::make_unique<CWorldScriptRunner>(*world_);
        loot_ = std::make_unique<CWorldLootCollector>(*world_);
        items_ = std::make_unique<CMapItemFactory>(*world_->GetItemManager());
        links.scripts = scripts_.get();
        links.loot = loot_.get();
        links.items = items_.get();
    }

    // The client world of this process over the in-process link, logged in
    // and holding the zone.
    CWorldClient& StartClient() {
        client_ = std::make_unique<CWorldClient>();
        client_->SetPrototypes(&clientPrototypes_);
        client_->GetHooks().staticObjects = [this] { return &world_->GetStaticObjectDescription(); };
        EXPECT_EQ(client_->Init(), 1);
        client_->ConnectLocal(*world_->GetLocalLinkFactory());
        for (int tick = 0; tick < 12; ++tick)
            Tick();
        return *client_;
    }
    void Tick() {
        world_->Segment();
        if (client_)
            client_->Segment();
    }
    // Ticks both worlds until `done` holds; false when it did not within
    // `limit` ticks.
    bool TickUntil(const std::function<bool()>& done, int limit) {
        for (int tick = 0; tick < limit; ++tick) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }

    CUnitPrototypeSource clientPrototypes_{GetUnitsDatabase()};
    std::unique_ptr<CWorldClient> client_;
    std::unique_ptr<CWorldScriptRunner> scripts_;
    std::unique_ptr<CWorldLootCollector> loot_;
    std::unique_ptr<CMapItemFactory> items_;
    std::string serverLog_;
};

TEST_F(SampleSkills, AHeroTamesTheWolfAndLootsTheTravellersBodyThroughTheClientsOrders) {
    MakeWorld(kSeed);
    ASSERT_FALSE(HasFatalFailure());
    CWorldClient& client = StartClient();
    ASSERT_TRUE(client.IsLoggedIn()) << netLog_.str();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    CPlayer& player = entry->GetPlayer();
    ASSERT_TRUE(player.GetParty().GetHeroes().empty());

    // A ranger, whose taming skill beats all three steps, placed north of
    // the wolf and the body and facing south (the placement's turn), so that
    // both are in its sight.
    CHeroRecord* ranger = player.GetParty().AddHero("rae", "Ranger", "rae");
    ASSERT_NE(ranger, nullptr);
    world_->PlaceHeroes(&player, {ranger},
                        {writers::kSampleAnimalX + 2.0f, writers::kSampleAnimalY + 8.0f, 0.0f},
                        kIdentityQuaternion, nullptr);
    const std::int32_t rangerKey = ranger->unitId;
    ASSERT_NE(Unit(rangerKey), nullptr);
    const int heroSide = Unit(rangerKey)->GetSide();

    // The mission script killed the traveller as the zone started; the wolf
    // stands wild on its own side.
    CUnit* body = Unit(writers::kSampleBodyId);
    CUnit* wolf = Unit(writers::kSampleAnimalId);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(wolf, nullptr);
    EXPECT_TRUE(body->IsDead());
    EXPECT_FALSE(wolf->IsDead());
    CUnitServer* wolfHalf = wolf->GetServerUnitHalf();
    ASSERT_NE(wolfHalf, nullptr);
    EXPECT_EQ(wolfHalf->GetTameState(), 0);
    EXPECT_EQ(wolf->GetSide(), writers::kSampleAnimalSide);
    EXPECT_EQ(wolf->GetPlayer(), nullptr);
    ASSERT_TRUE(TickUntil(
        [&] {
            return client.FindObject(rangerKey) && client.FindObject(writers::kSampleAnimalId) &&
                   client.FindObject(writers::kSampleBodyId);
        },
        40))
        << netLog_.str();

    // Three taming orders, each sent once the last step took: calmed, turned
    // to the ranger's side, then the player's own.
    CPlayerClient* orders = client.GetPlayerClient();
    ASSERT_NE(orders, nullptr);
    struct Step {
        int state;
        bool turned;
        bool owned;
    };
    const Step steps[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        orders->SendObjectAction(rangerKey, writers::kSampleAnimalId, kSkillTame, -1, 0);
        ASSERT_TRUE(TickUntil([&] { return wolfHalf->GetTameState() == step.state; }, 600))
            << "tame state " << wolfHalf->GetTameState() << ", the ranger's order "
            << Unit(rangerKey)->GetServerUnitHalf()->GetCurrentOrder().type << " at "
            << Unit(rangerKey)->GetLocalPosition().x << ", " << Unit(rangerKey)->GetLocalPosition().y << "\n"
            << netLog_.str() << serverLog_;
        ASSERT_EQ(players_->FindEntry(0), entry) << netLog_.str() << serverLog_;
        EXPECT_EQ(wolf->GetSide() == heroSide, step.turned);
        EXPECT_EQ(wolf->GetPlayer() == &player, step.owned);
    }
    EXPECT_FALSE(wolf->IsDead());
    EXPECT_FALSE(Unit(rangerKey)->IsDead());
    // The client's copy of the wolf takes its new side.
    ASSERT_TRUE(TickUntil(
        [&] {
            auto* copy = dynamic_cast<CUnit*>(client.FindObject(writers::kSampleAnimalId));
            return copy && copy->GetSide() == heroSide;
        },
        20));

    // The ranger loots the body of its own side's traveller: his purse goes
    // to the player, and the body leaves both worlds.
    const std::int32_t moneyBefore = player.GetParty().GetMoney();
    orders->SendBodyAction({rangerKey}, writers::kSampleBodyId, 0);
    ASSERT_TRUE(TickUntil([&] { return world_->GetObjectById(writers::kSampleBodyId) == nullptr; }, 600))
        << netLog_.str() << serverLog_;
    EXPECT_EQ(player.GetParty().GetMoney(), moneyBefore + 25);
    ASSERT_TRUE(TickUntil([&] { return client.FindObject(writers::kSampleBodyId) == nullptr; }, 20));
    // The client's party learns the new money too.
    CPlayer* clientPlayer = orders->GetPlayer();
    ASSERT_NE(clientPlayer, nullptr);
    ASSERT_TRUE(TickUntil([&] { return clientPlayer->GetParty().GetMoney() == moneyBefore + 25; }, 20))
        << "the client's money " << clientPlayer->GetParty().GetMoney();
    // The wolf, now the player's, stays so.
    EXPECT_EQ(wolf->GetPlayer(), &player);
}

// A wild animal the hero watched fall leaves a body the hero may loot: the
// body is gone from the hero's seen list (dead units are corpses to the
// brain) and from the player's known set, yet the loot order goes through.
TEST_F(SampleSkills, AHeroLootsTheBodyOfAWildAnimalItSawFall) {
    MakeWorld(kSeed);
    ASSERT_FALSE(HasFatalFailure());
    CWorldClient& client = StartClient();
    ASSERT_TRUE(client.IsLoggedIn()) << netLog_.str();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    CPlayer& player = entry->GetPlayer();
    CHeroRecord* ranger = player.GetParty().AddHero("rae", "Ranger", "rae");
    ASSERT_NE(ranger, nullptr);
    world_->PlaceHeroes(&player, {ranger},
                        {writers::kSampleAnimalX + 2.0f, writers::kSampleAnimalY + 8.0f, 0.0f},
                        kIdentityQuaternion, nullptr);
    const std::int32_t rangerKey = ranger->unitId;
    ASSERT_NE(Unit(rangerKey), nullptr);
    CUnitServer* rangerHalf = Unit(rangerKey)->GetServerUnitHalf();
    ASSERT_NE(rangerHalf, nullptr);
    CUnit* wolf = Unit(writers::kSampleAnimalId);
    ASSERT_NE(wolf, nullptr);
    ASSERT_NE(wolf->GetSide(), Unit(rangerKey)->GetSide());
    const CPerceptionRecord& sight = rangerHalf->GetLogic().GetRecord();
    ASSERT_TRUE(TickUntil([&] { return sight.IsSeen(wolf); }, 60));

    CWorldServerFacade facade(*world_);
    ConsoleScriptError error;
    ASSERT_EQ(facade.RunConsoleScript("WorldScript( KillUnit( GetObject( 209 ) ) )", true, &error), 1)
        << error.text;
    ASSERT_TRUE(TickUntil([&] { return wolf->IsDead() && sight.IsCorpse(wolf); }, 60));
    EXPECT_FALSE(sight.IsSeen(wolf));
    EXPECT_FALSE(entry->SeesObject(writers::kSampleAnimalId));
    ASSERT_TRUE(TickUntil([&] { return client.FindObject(writers::kSampleAnimalId) != nullptr; }, 20));

    client.GetPlayerClient()->SendBodyAction({rangerKey}, writers::kSampleAnimalId, 0);
    ASSERT_TRUE(TickUntil([&] { return world_->GetObjectById(writers::kSampleAnimalId) == nullptr; }, 600))
        << "the ranger's order " << rangerHalf->GetCurrentOrder().type << "\n"
        << netLog_.str() << serverLog_;
    EXPECT_TRUE(TickUntil([&] { return client.FindObject(writers::kSampleAnimalId) == nullptr; }, 20));
}

// A blow on the ranger's body reaches its client copy, which sparks from the
// part "bd": the burst's rays follow the share of the body's hit points the
// blow took, and its sparks are of the blood's small size.
TEST_F(SampleSkills, ABlowOnTheRangersBodySparksOnItsClientCopyByTheShareItTook) {
    MakeWorld(kSeed);
    ASSERT_FALSE(HasFatalFailure());
    CWorldClient& client = StartClient();
    ASSERT_TRUE(client.IsLoggedIn()) << netLog_.str();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    CPlayer& player = entry->GetPlayer();
    CHeroRecord* ranger = player.GetParty().AddHero("rae", "Ranger", "rae");
    ASSERT_NE(ranger, nullptr);
    world_->PlaceHeroes(&player, {ranger},
                        {writers::kSampleAnimalX + 2.0f, writers::kSampleAnimalY + 8.0f, 0.0f},
                        kIdentityQuaternion, nullptr);
    const std::int32_t key = ranger->unitId;
    ASSERT_NE(Unit(key), nullptr);
    CUnit* copy = nullptr;
    ASSERT_TRUE(TickUntil(
        [&] {
            copy = dynamic_cast<CUnit*>(client.FindObject(key));
            return copy && (copy->GetFlags() & kObjectFigureComplete) != 0;
        },
        60));
    const auto bodyRatio = [&] {
        const PackedLocation& body = copy->GetPackedStats().locations[1];
        return HitRatio(body.hitPoints, static_cast<std::uint16_t>(body.maximum));
    };
    const float before = bodyRatio();
    ASSERT_GT(before, 0.5f);

    HitRecord blow;
    for (float& share : blow.shares)
        share = 0.0f;
    blow.shares[0] = 1.0f;
    blow.amount = 12.0f;
    blow.skill = std::numeric_limits<float>::max();
    blow.location = 1;
    ASSERT_EQ(Unit(key)->GetServerUnitHalf()->OnAttacked(blow, nullptr, nullptr), 1);
    CParticle* burst = nullptr;
    ASSERT_TRUE(TickUntil(
        [&] {
            for (CCarriedEmitter* e : copy->GetParticles())
                if (auto* p = dynamic_cast<CParticle*>(e); p && p->GetTypeId() == 8207)
                    burst = p;
            return burst != nullptr;
        },
        20));
    const float lost = before - bodyRatio();
    ASSERT_GT(lost, 0.0f);
    const float intensity = std::clamp(lost, 0.1f, 1.0f);
    EXPECT_FLOAT_EQ(burst->areaHalfWidth, intensity);
    EXPECT_FLOAT_EQ(burst->areaHalfDepth, 0.033333335f);
    EXPECT_EQ(burst->anchor, 7);
    burst->AddRef();
    client.Segment();
    const std::size_t rays = std::size_t(std::max(1L, std::lround(8.0 * double(intensity))));
    EXPECT_EQ(burst->sources.size(), rays) << "lost " << lost;
    for (const ParticleRecord* spark : burst->particles)
        EXPECT_LE(spark->size, 0.033333335f);
    burst->Release();
}

} // namespace
