// Zone states of the sample zone: written, restored and written again; old
// layouts; damaged states refused with nothing half-restored. Saved games and
// zone changes of the game flow through a file seam that fails on request.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "test_support.h"
#include "foundation/text_manager.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "models/figure_manager.h"
#include "players/game_data.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "foundation/random.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_server.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/saved_games.h"
#include "world/hero_units_fixture.h"
#include "world/world_fixture.h"
#include "world/world_map_list.h"
#include "units/unit_stats.h"
#include "world/world_server.h"
#include "world/zone_state.h"
#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "ai/stimulus_map.h"
#include "effects/objects/particle_effects.h"
#include "effects/objects/point_light_effect.h"
#include "effects/objects/tornado_effect.h"
#include "world/world_effects.h"
#include "writers/figure_writer.h"
#include "writers/map_list_writer.h"
#include "writers/perception_writer.h"
#include "writers/res_writer.h"
#include "writers/save_chunk_writer.h"
#include "writers/text_pack_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_state_writer.h"
#include "writers/zone_writer.h"

namespace {

using namespace worldfakes;
namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(CMemoryStream& stream) {
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The first offset where two payloads differ, or -1.
std::ptrdiff_t FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<std::ptrdiff_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(n);
}

void Fill(CMemoryStream& stream, const std::vector<std::uint8_t>& bytes, std::int32_t version) {
    stream.Clear();
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    stream.SetVersion(version);
}

class ZoneStateTest : public UnitsWorldTest {
protected:
    void SetUp() override {
        UnitsWorldTest::SetUp();
        WriteSampleZones();
    }
    std::vector<std::uint8_t> Save() {
        CMemoryStream stream;
        world->SaveZone(stream);
        return Bytes(stream);
    }
    int Load(const std::vector<std::uint8_t>& bytes, std::int32_t version = kSaveChunkVersion,
             const char* map = nullptr) {
        CMemoryStream stream;
        Fill(stream, bytes, version);
        return world->LoadSave(stream, map);
    }
    void LoadSampleZone() {
        ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
        world->SetZoneType(kZoneGame);
    }
    CUnit* UnitOf(std::int32_t id) {
        IWorldObject* object = world->GetObjectById(id);
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    }
    // Every unit's server half as it saves, by unit id.
    std::map<std::int32_t, std::vector<std::uint8_t>> ServerHalves() {
        std::map<std::int32_t, std::vector<std::uint8_t>> out;
        for (const auto& [id, object] : world->GetDynamicObjects().GetMap()) {
            auto* unit = dynamic_cast<CUnit*>(object->GetMapObject());
            auto* half = unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
            if (!half)
                continue;
            CMemoryStream stream;
            stream.SetVersion(kSaveChunkVersion);
            half->Save(stream);
            out[id] = Bytes(stream);
        }
        return out;
    }
    CUnitServer* ServerHalfOf(std::int32_t id) {
        CUnit* unit = UnitOf(id);
        return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    }
    // After a few ticks of the sample zone, its unit is ordered to walk `by`
    // from where it stands; its server half, or null. The unit walks by its
    // half's orders: its brain, which the zone state does not keep yet, stays
    // out of it. The sample prototype gives its units no speed of their own,
    // and units in a game zone run while they are active (near a player).
    CUnitServer* WalkSampleUnit(const Vector3& by) {
        for (int i = 0; i < 5; ++i)
            world->WorldTick(false);
        CUnit* unit = UnitOf(zonewriter::kUnitId);
        CUnitServer* half = ServerHalfOf(zonewriter::kUnitId);
        if (!half)
            return nullptr;
        half->GetLogic().Reset();
        CUnitStats stats = unit->GetUnitStats();
        stats.speedBase = stats.speed = 1.0f;
        unit->SetUnitStats(stats);
        world->ActivateObject(*world->GetObjectById(zonewriter::kUnitId));
        const Vector3 from = unit->GetLocalPosition();
        half->OrderMoveTo({from.x + by.x, from.y + by.y, 0.0f}, false, false, kUsualRouteLimit);
        return half;
    }
    // A unit's saved form: its map-object part, its server half and its own fields.
    static std::vector<std::uint8_t> UnitBytes(CUnit& unit) {
        CMemoryStream stream;
        stream.SetVersion(kSaveChunkVersion);
        unit.Save(stream);
        return Bytes(stream);
    }
};

TEST_F(ZoneStateTest, SaveLoadSaveOfTheSampleZoneAfterTicksGivesTheSamePayload) {
    LoadSampleZone();
    world->SetWorldTime(9.5f);
    world->SetPrecipitation(kWeatherRain, 0.25f);
    world->InvokeAlarm(2, 11.0f, 12.0f, true);
    for (int i = 0; i < 200; ++i)
        world->WorldTick(false);
    const std::vector<std::uint8_t> first = Save();
    const std::int32_t tick = world->GetTickCount();
    const std::int32_t countdown = world->GetWeatherCountdown();
    const std::size_t objects = world->GetObjects().GetCount();
    const std::size_t dynamic = world->GetDynamicObjects().GetCount();

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    EXPECT_EQ(world->GetTickCount(), tick);
    // Putting the clock back runs no weather step: the rain and its countdown stay.
    EXPECT_EQ(world->GetPrecipitationKind(), kWeatherRain);
    EXPECT_FLOAT_EQ(world->GetPrecipitationIntensity(), 0.25f);
    EXPECT_EQ(world->GetWeatherCountdown(), countdown);
    EXPECT_EQ(world->GetObjects().GetCount(), objects);
    EXPECT_EQ(world->GetDynamicObjects().GetCount(), dynamic);
    EXPECT_EQ(world->GetZoneName(), "zone1");
    EXPECT_EQ(world->GetZoneType(), kZoneGame);
    EXPECT_EQ(world->GetAlarm(2).set, 1);
    EXPECT_FLOAT_EQ(world->GetAlarm(2).x, 11.0f);
    EXPECT_NEAR(world->GetTimeOfDay(), 9.5f + 200 * world->GetHoursPerTick(), 1e-3f);
    EXPECT_TRUE(world->IsMapReady());
    for (std::int32_t id :
         {zonewriter::kScriptedTreeId, zonewriter::kLeverId, zonewriter::kFireId, zonewriter::kUnitId}) {
        SCOPED_TRACE(id);
        ASSERT_NE(world->GetObjectById(id), nullptr);
        EXPECT_NE(world->GetDynamicObjects().Find(id), nullptr);
    }
    EXPECT_NE(world->GetScriptedObjects().Find(zonewriter::kScriptedTreeId), nullptr);
    EXPECT_NE(world->FindEffect(zonewriter::kLightId), nullptr);
    const std::vector<std::uint8_t> second = Save();
    const std::ptrdiff_t at = FirstDifference(second, first);
    std::string around;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, at - 8);
         at >= 0 && i < at + 8 && i < static_cast<std::ptrdiff_t>(first.size()); ++i)
        around += std::to_string(first[static_cast<std::size_t>(i)]) + "/" +
                  std::to_string(second[static_cast<std::size_t>(i)]) + " ";
    EXPECT_EQ(at, -1) << second.size() << " bytes against " << first.size() << ": " << around;
}

// The world's effects travel in the zone state: the effect manager's table
// and records, and the ids of the world's effects. After the load they are
// back under their keys with their fields, go out to the players anew and
// run on from where they were; written again they give the same bytes.
TEST_F(ZoneStateTest, TheWorldsEffectsTravelInTheZoneStateAndComeBackUnderTheirKeys) {
    CWorldEffects effects(*world);
    effects.Init();
    struct EndWorld {
        CWorldServer& world;
        ~EndWorld() { world.Destroy(); }
    } endWorld{*world};
    WorldServerLinks links = world->GetLinks();
    links.sourceEffects = &effects;
    world->SetLinks(links);
    LoadSampleZone();
    IWorldEffect* tornado = effects.CreateTornado(Vector3{40.0f, 40.0f, 0.0f}, Vector3{52.0f, 40.0f, 0.0f});
    ASSERT_NE(tornado, nullptr);
    world->AddEffect(*tornado);
    const std::int32_t tornadoId = tornado->GetId();
    tornado->Release();
    for (int i = 0; i < 30; ++i)
        world->WorldTick(false);

    auto* flying = dynamic_cast<CEffectTornado*>(world->FindEffect(tornadoId));
    auto* light = dynamic_cast<CEffectPointLight*>(world->FindEffect(zonewriter::kLightId));
    auto* source = dynamic_cast<CEffectParticle*>(world->FindEffect(zonewriter::kParticleId));
    ASSERT_NE(flying, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(source, nullptr);
    const std::int32_t left = flying->ticksLeft;
    const Vector3 at = flying->position;
    const Vector3 colour = light->colour;
    const float range = light->range;
    const std::int32_t typeId = source->typeId;
    const std::int32_t birth = source->birthTick;
    const std::size_t count = world->GetEffects().GetCount();
    const std::vector<std::uint8_t> first = Save();

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    EXPECT_EQ(world->GetEffects().GetCount(), count);
    auto* back = dynamic_cast<CEffectTornado*>(world->FindEffect(tornadoId));
    auto* lightBack = dynamic_cast<CEffectPointLight*>(world->FindEffect(zonewriter::kLightId));
    auto* sourceBack = dynamic_cast<CEffectParticle*>(world->FindEffect(zonewriter::kParticleId));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(lightBack, nullptr);
    ASSERT_NE(sourceBack, nullptr);
    EXPECT_EQ(back->ticksLeft, left);
    EXPECT_FLOAT_EQ(back->position.x, at.x);
    EXPECT_FLOAT_EQ(back->position.y, at.y);
    EXPECT_EQ(lightBack->colour.x, colour.x);
    EXPECT_EQ(lightBack->colour.z, colour.z);
    EXPECT_EQ(lightBack->range, range);
    EXPECT_EQ(sourceBack->typeId, typeId);
    EXPECT_EQ(sourceBack->birthTick, birth);
    for (const auto& entry : world->GetEffects().GetMap())
        EXPECT_EQ(entry.second->GetChangeTick(), world->GetSegmentCount()) << entry.first;
    EXPECT_EQ(FirstDifference(Save(), first), -1);

    world->WorldTick(false);
    EXPECT_EQ(back->ticksLeft, left - 1);
    EXPECT_FLOAT_EQ(back->position.x, at.x + back->velocity.x);
}

// A zone whose light, sound and particle sources were all removed keeps none
// through a save and a load: the object file does not bring them back.
TEST_F(ZoneStateTest, AZoneWhoseSourcesWereAllRemovedKeepsNoneAfterALoad) {
    CWorldEffects effects(*world);
    effects.Init();
    struct EndWorld {
        CWorldServer& world;
        ~EndWorld() { world.Destroy(); }
    } endWorld{*world};
    WorldServerLinks links = world->GetLinks();
    links.sourceEffects = &effects;
    world->SetLinks(links);
    LoadSampleZone();
    ASSERT_NE(world->FindEffect(zonewriter::kLightId), nullptr);
    ASSERT_NE(world->FindEffect(zonewriter::kParticleId), nullptr);
    std::vector<std::int32_t> ids;
    for (const auto& entry : world->GetEffects().GetMap())
        ids.push_back(entry.first);
    for (std::int32_t id : ids)
        world->RemoveEffect(id);
    ASSERT_EQ(world->GetEffects().GetCount(), 0u);
    world->WorldTick(false);
    const std::vector<std::uint8_t> first = Save();

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    EXPECT_EQ(world->GetEffects().GetCount(), 0u);
    EXPECT_EQ(world->FindEffect(zonewriter::kLightId), nullptr);
    EXPECT_EQ(world->FindEffect(zonewriter::kParticleId), nullptr);
    EXPECT_EQ(FirstDifference(Save(), first), -1);

    // One source of several removed: the others come back, it does not.
    LoadSampleZone();
    ASSERT_NE(world->FindEffect(zonewriter::kLightId), nullptr);
    const std::size_t count = world->GetEffects().GetCount();
    world->RemoveEffect(zonewriter::kLightId);
    ASSERT_EQ(Load(Save()), 1) << world->GetZoneError();
    EXPECT_EQ(world->FindEffect(zonewriter::kLightId), nullptr);
    EXPECT_NE(world->FindEffect(zonewriter::kParticleId), nullptr);
    EXPECT_EQ(world->GetEffects().GetCount(), count - 1);
}

TEST_F(ZoneStateTest, AZoneSavedWhileItsUnitWalksCarriesOnFromTheLoadAsItWouldHave) {
    LoadSampleZone();
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    const Vector3 from = unit->GetLocalPosition();
    CUnitServer* half = WalkSampleUnit({3.0f, 2.0f, 0.0f});
    ASSERT_NE(half, nullptr);
    for (int i = 0; i < 6; ++i)
        world->WorldTick(false);
    // Saved mid-walk: moved off its place, on a route that is not over.
    ASSERT_EQ(half->GetActionState(), kActionFollowRoute);
    ASSERT_EQ(half->GetRoute()->GetType(), kMotionMove);
    ASSERT_NE(unit->GetLocalPosition().x, from.x);
    const std::vector<std::uint8_t> first = Save();
    const CRandom random = SharedRandom();
    for (int i = 0; i < 12; ++i)
        world->WorldTick(false);
    const Vector3 walkedOn = unit->GetLocalPosition();
    const std::vector<std::uint8_t> walkedOnBytes = UnitBytes(*unit);
    EXPECT_NE(Save(), first);

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    SharedRandom() = random;
    unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    half = dynamic_cast<CUnitServer*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetActionState(), kActionFollowRoute);
    EXPECT_EQ(half->GetCurrentOrder().type, kOrderMove);
    EXPECT_EQ(unit->GetUnitStats().speed, 1.0f);
    EXPECT_EQ(FirstDifference(Save(), first), -1);
    // The restored unit walks on exactly as the one that was never saved.
    world->ActivateObject(*world->GetObjectById(zonewriter::kUnitId));
    for (int i = 0; i < 12; ++i)
        world->WorldTick(false);
    EXPECT_EQ(unit->GetLocalPosition().x, walkedOn.x);
    EXPECT_EQ(unit->GetLocalPosition().y, walkedOn.y);
    EXPECT_EQ(UnitBytes(*unit), walkedOnBytes);
}

// A unit's footprint (perception factors, step noise, layer, radii) is
// worked out as it moves, so it can lag behind its action: a unit that stops
// walking to turn still steps loudly. The zone state keeps what the
// unit had; the load must not work it out anew from the standing unit.
TEST_F(ZoneStateTest, AUnitSavedAsItTurnsFromAWalkKeepsItsFootprintThroughALoad) {
    LoadSampleZone();
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    const Vector3 from = unit->GetLocalPosition();
    CUnitServer* half = WalkSampleUnit({4.0f, 2.0f, 0.0f});
    ASSERT_NE(half, nullptr);
    for (int i = 0; i < 3; ++i)
        world->WorldTick(false);
    ASSERT_EQ(half->GetActionState(), kActionFollowRoute);
    ASSERT_GT(half->GetPerceptionFactors()[0], 0.0f);
    // Told to turn where it walks (as a patrol looks round at its points), it
    // turns on the spot from its next tick with the walk's footprint.
    half->OrderRotateTo({from.x - 3.0f, from.y, 0.0f}, 0);
    world->WorldTick(false);
    ASSERT_NE(half->GetActionState(), kActionFollowRoute);
    ASSERT_GT(half->GetPerceptionFactors()[0], 0.0f) << "the step noise no longer lags behind the turn";
    const std::vector<std::uint8_t> first = Save();
    const float step = half->GetPerceptionFactors()[0];
    const std::int32_t mask = half->GetStepNoiseMask();

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    half = ServerHalfOf(zonewriter::kUnitId);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetPerceptionFactors()[0], step);
    EXPECT_EQ(half->GetStepNoiseMask(), mask);
    EXPECT_EQ(FirstDifference(Save(), first), -1);
}

TEST_F(ZoneStateTest, AZoneLoadedMidSwitchRunsOnToTheSameStateAsOneNeverSaved) {
    LoadSampleZone();
    for (int i = 0; i < 5; ++i)
        world->WorldTick(false);
    auto* lever = dynamic_cast<CLeverObject*>(world->GetObjectById(zonewriter::kLeverId)->GetMapObject());
    ASSERT_NE(lever, nullptr);
    ASSERT_EQ(lever->states, 2);
    // The server takes the new position at once and rebuilds the parts; only
    // the clients animate towards it.
    lever->SwitchState(1, 10);
    EXPECT_EQ(lever->state, 1);
    EXPECT_EQ(lever->GetMorphCoefficients()[1], 1.0f);
    EXPECT_FLOAT_EQ(lever->rate, 0.1f);
    for (int i = 0; i < 3; ++i)
        world->WorldTick(false);
    const std::vector<std::uint8_t> first = Save();
    const CRandom random = SharedRandom();
    for (int i = 0; i < 12; ++i)
        world->WorldTick(false);
    EXPECT_EQ(lever->GetMorphCoefficients()[1], 1.0f);
    const std::vector<std::uint8_t> later = Save();

    ASSERT_EQ(Load(first), 1) << world->GetZoneError();
    SharedRandom() = random;
    for (int i = 0; i < 12; ++i)
        world->WorldTick(false);
    lever = dynamic_cast<CLeverObject*>(world->GetObjectById(zonewriter::kLeverId)->GetMapObject());
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->state, 1);
    EXPECT_EQ(lever->GetMorphCoefficients()[1], 1.0f);
    EXPECT_EQ(FirstDifference(Save(), later), -1);
}

// The save keeps no activity byte: a loaded unit ticks again when its half,
// as read, has work (an order other than standing, an action other than
// standing or stopping, a wanted combat stance, an always-active record).
// Whether a unit ticked before the save does not count by itself.
TEST_F(ZoneStateTest, LoadedUnitsTickAgainWhenTheirHalvesHaveWork) {
    struct Case {
        const char* what;
        bool activate;  // the unit ticked when it was saved
        bool walk;      // it was given a move order
        bool fight;     // it was told to attack the lever
        bool always;    // its record keeps it ticking
        bool active;    // in the active-object table after the load
    };
    const Case cases[] = {
        {"idle, never ticked", false, false, false, false, false},
        {"idle, ticking", true, false, false, false, false},
        {"walking", true, true, false, false, true},
        {"fighting", true, false, true, false, true},
        {"always active", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        LoadSampleZone();
        CUnit* unit = UnitOf(zonewriter::kUnitId);
        ASSERT_NE(unit, nullptr) << c.what;
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        ASSERT_NE(half, nullptr) << c.what;
        half->GetLogic().Reset();
        IWorldObject* entry = world->GetObjectById(zonewriter::kUnitId);
        EXPECT_FALSE(half->GetActivity()) << c.what;
        if (c.activate) {
            world->ActivateObject(*entry);
            EXPECT_TRUE(half->GetActivity()) << c.what;
        }
        const Vector3 from = unit->GetLocalPosition();
        if (c.walk)
            half->OrderMoveTo({from.x + 3.0f, from.y + 2.0f, 0.0f}, false, false, kUsualRouteLimit);
        if (c.fight) {
            EXPECT_EQ(half->OrderAttack(world->GetObjectById(zonewriter::kLeverId)->GetMapObject(), 6, false, -1), 1);
        }
        if (c.always)
            half->GetLogic().alwaysActive = 1;
        world->WorldTick(false);
        if (c.fight) {
            EXPECT_TRUE(half->IsBusy()) << c.what << ": the attack wants a combat stance";
        }
        const std::vector<std::uint8_t> first = Save();

        ASSERT_EQ(Load(first), 1) << c.what << ": " << world->GetZoneError();
        entry = world->GetObjectById(zonewriter::kUnitId);
        unit = UnitOf(zonewriter::kUnitId);
        half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        ASSERT_NE(half, nullptr) << c.what;
        const IWorldObject* listed = world->GetActiveObjects().Find(zonewriter::kUnitId);
        EXPECT_EQ(listed != nullptr, c.active) << c.what;
        EXPECT_EQ(half->GetActivity(), c.active) << c.what;
        if (listed) {
            // Entered as by any activation: 128 and a spread of 0..15.
            EXPECT_GE(entry->GetActivityCounter(), CWorldServer::kActivityBase) << c.what;
            EXPECT_LT(entry->GetActivityCounter(), CWorldServer::kActivityBase + 16) << c.what;
        }
        // The byte is nothing the format holds: written again at once, the
        // state is the same.
        EXPECT_EQ(FirstDifference(Save(), first), -1) << c.what;
    }
}

// The server world sets a unit's activity byte while it ticks and clears it
// when the unit drops out; a busy unit stays in when its counter runs out.
TEST_F(ZoneStateTest, TheActiveTableAndTheActivityByteAgree) {
    LoadSampleZone();
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    half->GetLogic().Reset();
    IWorldObject* entry = world->GetObjectById(zonewriter::kUnitId);
    for (const bool always : {true, false}) {
        half->GetLogic().alwaysActive = always ? 1 : 0;
        world->ActivateObject(*entry);
        ASSERT_TRUE(half->GetActivity());
        EXPECT_EQ(entry->IsBusy(), always);
        for (int i = 0; i < CWorldServer::kActivityBase + 20; ++i)
            world->WorldTick(false);
        EXPECT_EQ(world->GetActiveObjects().Find(zonewriter::kUnitId) != nullptr, always) << always;
        EXPECT_EQ(half->GetActivity(), always) << always;
    }
}

// Two loads of one state run on in step: the derived activity is the same
// every time.
TEST_F(ZoneStateTest, TwoLoadsOfOneStateRunOnInStep) {
    LoadSampleZone();
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    half->GetLogic().Reset();
    world->ActivateObject(*world->GetObjectById(zonewriter::kUnitId));
    const Vector3 from = unit->GetLocalPosition();
    half->OrderMoveTo({from.x + 3.0f, from.y + 2.0f, 0.0f}, false, false, kUsualRouteLimit);
    for (int i = 0; i < 4; ++i)
        world->WorldTick(false);
    const std::vector<std::uint8_t> first = Save();
    const CRandom random = SharedRandom();
    std::vector<std::uint64_t> digests[2];
    for (auto& run : digests) {
        ASSERT_EQ(Load(first), 1) << world->GetZoneError();
        SharedRandom() = random;
        for (int i = 0; i < 40; ++i) {
            world->WorldTick(false);
            run.push_back(world->Digest());
        }
    }
    EXPECT_EQ(digests[0], digests[1]);
    unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_NE(unit->GetLocalPosition().x, from.x);
}

TEST_F(ZoneStateTest, TheChangedPathGraphAndTheStimulusTracesComeBackFromTheState) {
    LoadSampleZone();
    CAIMap& ai = world->GetAIMap().GetMap();
    const auto graph = [&ai] {
        CMemoryStream s;
        ai.GetPathFinder().Save(s);
        return Bytes(s);
    };
    const std::vector<std::uint8_t> initial = graph();
    // A wall raised across the map through the map's own update, as a gate closing.
    ai.SetGraphUpdates(true);
    ai.BeginUpdate();
    const int x = ai.GetWidth() / 2;
    for (int y = 0; y < ai.GetHeight(); ++y)
        ai.Tile(x, y).height = 4000;
    ai.RebuildArea(x - 1, x + 1, 0, ai.GetHeight() - 1);
    ai.EndUpdate();
    const std::vector<std::uint8_t> changed = graph();
    ASSERT_NE(changed, initial);

    CStimulusMap& stimuli = ai.GetStimulusMap();
    {
        CMemoryStream section;
        Fill(section, perceptionwriter::BuildStimulusSection(
                          perceptionwriter::SampleTraces(stimuli.GetWorldWidth(), stimuli.GetWorldHeight(), 40)),
             kSaveChunkVersion);
        ASSERT_TRUE(stimuli.Load(section));
    }
    ASSERT_GT(stimuli.GetTraceCount(), 0);
    CMemoryStream kept;
    stimuli.Save(kept);
    const std::vector<std::uint8_t> traces = Bytes(kept);
    const std::vector<std::uint8_t> state = Save();

    // Back to the zone's files: the first graph, no traces.
    {
        CMemoryStream first;
        Fill(first, initial, kSaveChunkVersion);
        ASSERT_TRUE(ai.GetPathFinder().Load(first));
        CMemoryStream none;
        Fill(none, {0}, kSaveChunkVersion);
        ASSERT_TRUE(stimuli.Load(none));
        ASSERT_EQ(stimuli.GetTraceCount(), 0);
    }
    ASSERT_EQ(Load(state), 1) << world->GetZoneError();
    CAIMap& restored = world->GetAIMap().GetMap();
    {
        CMemoryStream s;
        restored.GetPathFinder().Save(s);
        EXPECT_EQ(Bytes(s), changed);
    }
    CMemoryStream again;
    restored.GetStimulusMap().Save(again);
    EXPECT_EQ(Bytes(again), traces);
}

TEST_F(ZoneStateTest, OldLayoutsFromTheWriterAreRead) {
    LoadSampleZone();
    struct Case {
        std::int32_t version;
        float speed;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {75, 3.0f, {}},
        {81, 2.5f, {}},
        {88, 2.0f, {}},
        {95, 1.5f, {}},
        {109, 4.0f, {"zone2.mob"}},
        {kSaveChunkVersion, 0.5f, {"zone2.mob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        zonestatewriter::ZoneStateFields fields;
        fields.objectFile = "zone1.mob";
        fields.map = "zone1.mpr";
        fields.zone = "zone1";
        fields.tick = 777;
        fields.hour = 18.0f;
        fields.timeSpeed = c.speed;
        fields.weather = kWeatherSnow;
        fields.cave = 1;
        fields.addedFiles = c.added;
        ASSERT_EQ(Load(zonestatewriter::BuildZoneState(fields, c.version), c.version), 1)
            << world->GetZoneError();
        EXPECT_EQ(world->GetTickCount(), 777);
        EXPECT_EQ(world->GetZoneWeather(), kWeatherSnow);
        EXPECT_EQ(world->GetCaveFlag(), 1);
        EXPECT_NEAR(world->GetTimeOfDay(), 18.0f, 1e-3f);
        float hour = 0.0f, speed = 0.0f;
        world->GetTimeAndSpeed(hour, speed);
        // Before version 76 the speed was an integer.
        EXPECT_FLOAT_EQ(speed, c.version < 76 ? 3.0f : c.speed);
        EXPECT_EQ(world->GetAddedObjectFiles(), c.added);
        // Only the static objects of the file are left.
        EXPECT_EQ(world->GetDynamicObjects().GetCount(), 0u);
        EXPECT_NE(world->GetObjectById(zonewriter::kStaticTreeId), nullptr);
    }
}

TEST_F(ZoneStateTest, DamagedStatesAreRefusedAndLeaveNoZone) {
    LoadSampleZone();
    const std::vector<std::uint8_t> good = Save();

    // Every cut is refused; the good state still loads afterwards.
    for (std::size_t length = 0; length < good.size(); length += 1 + length / 7) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Load(cut), 0);
        EXPECT_FALSE(world->IsMapReady());
        EXPECT_EQ(world->GetObjects().GetCount(), 0u);
    }
    ASSERT_EQ(Load(good), 1) << world->GetZoneError();

    zonestatewriter::ZoneStateFields fields;
    fields.objectFile = "zone1.mob";
    fields.map = "zone1.mpr";
    fields.zone = "zone1";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (const char* name : {"../zone1.mob", "a\\b", "C:x"}) {
        zonestatewriter::ZoneStateFields bad = fields;
        bad.objectFile = name;
        cases.push_back({name, zonestatewriter::BuildZoneState(bad, kSaveChunkVersion)});
    }
    {
        zonestatewriter::ZoneStateFields bad = fields;
        bad.addedFiles = {"../etc"};
        cases.push_back({"added file", zonestatewriter::BuildZoneState(bad, kSaveChunkVersion)});
        bad = fields;
        bad.weather = 9;
        cases.push_back({"weather", zonestatewriter::BuildZoneState(bad, kSaveChunkVersion)});
    }
    // Field 13 holds an object of an unknown kind; then a record for an id it did not make.
    {
        std::vector<std::uint8_t> bytes = zonestatewriter::BuildZoneState(fields, kSaveChunkVersion);
        // Names, sun and night, alarms, tick to zone type, the graph block.
        const std::size_t at =
            fields.objectFile.size() + fields.map.size() + fields.zone.size() + 3 + 20 + 80 + 24 + 4;
        ASSERT_EQ(bytes[at], 0xFF);
        std::vector<std::uint8_t> unknown = bytes;
        const std::uint8_t entry[] = {0x10, 0x27, 0, 0, 0xEF, 0xBE, 0, 0, 0, 0, 0, 0};
        unknown.insert(unknown.begin() + static_cast<std::ptrdiff_t>(at), std::begin(entry), std::end(entry));
        cases.push_back({"unknown kind", unknown});
        // Field 15 begins after the three empty manager tables.
        std::vector<std::uint8_t> stray = bytes;
        const std::uint8_t record[] = {0x10, 0x27, 0, 0};
        stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(at + 4 + 12), std::begin(record),
                     std::end(record));
        cases.push_back({"record not made", stray});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Load(good), 1);
        EXPECT_EQ(Load(c.bytes), 0);
        EXPECT_FALSE(world->GetZoneError().empty());
        EXPECT_FALSE(world->IsMapReady());
        EXPECT_EQ(world->GetObjects().GetCount(), 0u);
    }
    ASSERT_EQ(Load(good), 1) << world->GetZoneError();
}

TEST_F(ZoneStateTest, NonFiniteAmountsCountAsZero) {
    LoadSampleZone();
    zonestatewriter::ZoneStateFields fields;
    fields.objectFile = "zone1.mob";
    fields.map = "zone1.mpr";
    fields.zone = "zone1";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    fields.sunIntensity = inf;
    fields.precipitationIntensity = nan;
    fields.hour = nan;
    fields.timeSpeed = -inf;
    ASSERT_EQ(Load(zonestatewriter::BuildZoneState(fields, kSaveChunkVersion)), 1) << world->GetZoneError();
    EXPECT_TRUE(std::isfinite(world->GetTimeOfDay()));
    EXPECT_EQ(world->GetPrecipitationIntensity(), 0.0f);
    EXPECT_TRUE(std::isfinite(world->GetSunIntensity()));
}

// A restored object has every one of its state blocks sent afresh, a unit's
// own blocks past the map object's first four included.
TEST_F(ZoneStateTest, EveryStateBlockOfARestoredObjectGoesOutAgain) {
    LoadSampleZone();
    for (int i = 0; i < 20; ++i)
        world->WorldTick(false);
    ASSERT_EQ(Load(Save()), 1) << world->GetZoneError();
    bool sawUnit = false;
    for (const auto& [id, object] : world->GetDynamicObjects().GetMap()) {
        SCOPED_TRACE(id);
        CMapObject* restored = object->GetMapObject();
        ASSERT_NE(restored, nullptr);
        CDeltaStateSet& set = restored->GetStateSet();
        sawUnit = sawUnit || set.GetBlockCount() > CMapObject::kStateBlocks;
        EXPECT_EQ(set.GetLastUpdateMask(), (1u << set.GetBlockCount()) - 1u);
    }
    EXPECT_TRUE(sawUnit);
}

// After a restore a unit standing where no tile around it is open is freed:
// a unit with an id above 100,000,000 (a player's) is moved beside the rock,
// any other is removed; units on open ground stay where they are.
TEST_F(ZoneStateTest, UnitsStuckInRockAfterALoadAreMovedOrRemoved) {
    LoadSampleZone();
    CAIMap& ai = world->GetAIMap().GetMap();
    // A tile centre where nothing around is open but open ground lies within
    // two units, and two places on open ground, found by the zone's own unit
    // standing in for the others.
    CUnit* probe = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(probe, nullptr);
    const Vector3 home = probe->GetLocalPosition();
    const auto stuckAt = [&](const Vector3& at) {
        probe->SetLocalPosition(at);
        return !ai.HasOpenNeighbour(probe);
    };
    std::vector<Vector3> rocks, opens;
    for (int ty = 4; ty < ai.GetHeight() - 4; ty += 2)
        for (int tx = 4; tx < ai.GetWidth() - 4; tx += 2) {
            const Vector3 at{(static_cast<float>(tx) + 0.5f) * 0.5f, (static_cast<float>(ty) + 0.5f) * 0.5f,
                             1.0f};
            if (!stuckAt(at)) {
                opens.push_back(at);
                continue;
            }
            for (const Vector3& by :
                 {Vector3{0, 2, 0}, Vector3{0, -2, 0}, Vector3{2, 0, 0}, Vector3{-2, 0, 0}})
                if (!stuckAt({at.x + by.x, at.y + by.y, 1.0f})) {
                    rocks.push_back(at);
                    break;
                }
        }
    probe->SetLocalPosition(home);
    ASSERT_FALSE(rocks.empty());
    ASSERT_GE(opens.size(), 2u);
    const Vector3 rock = rocks.front();
    struct Case {
        std::int32_t id;
        Vector3 at;
        bool kept, moved;
    };
    const Case cases[] = {
        {zonewriter::kUnitId, rock, false, false},
        {CWorldServer::kFreeStuckUnitId, rock, false, false},
        {CWorldServer::kFreeStuckUnitId + 1, rock, true, true},
        {CWorldServer::kFreeStuckUnitId + 2, opens.front(), true, false},
        {105, opens.back(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (!world->GetObjectById(c.id)) {
            CMobUnitRecord unit(nullptr);
            unit.id = c.id;
            unit.kind = 52;
            unit.modelName = "fpmarker";
            unit.unitPrototype = "Wolf";
            unit.prototypeName = "Wolf";
            unit.position = c.at;
            ASSERT_EQ(world->AddMapRecordObject(unit), c.id);
        }
        CUnit* unit = UnitOf(c.id);
        ASSERT_NE(unit, nullptr);
        ai.GetSectorGrid().RemoveObject(unit);
        unit->SetLocalPosition(c.at);
        ai.GetSectorGrid().AddObject(unit);
        ASSERT_EQ(ai.HasOpenNeighbour(unit), !c.moved && c.kept);
    }
    ASSERT_EQ(Load(Save()), 1) << world->GetZoneError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CUnit* unit = UnitOf(c.id);
        ASSERT_EQ(unit != nullptr, c.kept);
        EXPECT_EQ(world->GetObjects().Find(c.id) != nullptr, c.kept);
        if (!unit)
            continue;
        EXPECT_TRUE(ai.HasOpenNeighbour(unit));
        const Vector3 at = unit->GetLocalPosition();
        if (c.moved) {
            EXPECT_TRUE(at.x != rock.x || at.y != rock.y);
            EXPECT_LE(std::hypot(at.x - rock.x, at.y - rock.y), 3.0f);
        } else {
            EXPECT_EQ(at.x, c.at.x);
            EXPECT_EQ(at.y, c.at.y);
        }
    }
}

// ---------------------------------------------------------------------------
// The game flow.

// The platform's files, failing at the chosen call (counted from 1).
class FailingFiles : public ISaveFileOps {
public:
    bool ReadFile(const std::string& path, std::string& bytes) override {
        return Step() && PlatformSaveFiles().ReadFile(path, bytes);
    }
    bool WriteFile(const std::string& path, const std::string& bytes) override {
        return Step() && PlatformSaveFiles().WriteFile(path, bytes);
    }
    bool MakeFolder(const std::string& path) override {
        return Step() && PlatformSaveFiles().MakeFolder(path);
    }
    bool FolderExists(const std::string& path) override { return PlatformSaveFiles().FolderExists(path); }
    bool ListFiles(const std::string& folder, std::vector<std::string>& names) override {
        return Step() && PlatformSaveFiles().ListFiles(folder, names);
    }
    bool ListFolders(const std::string& folder, std::vector<std::string>& names) override {
        return Step() && PlatformSaveFiles().ListFolders(folder, names);
    }
    bool DeleteFile(const std::string& path) override {
        return Step() && PlatformSaveFiles().DeleteFile(path);
    }
    bool RemoveFolder(const std::string& path) override {
        return Step() && PlatformSaveFiles().RemoveFolder(path);
    }
    bool Rename(const std::string& from, const std::string& to) override {
        return Step() && PlatformSaveFiles().Rename(from, to);
    }
    int failAt = 0;
    int calls = 0;
    bool opened = false;

private:
    bool Step() {
        opened = true;
        return ++calls != failAt;
    }
};

struct RecordingShell : IGameFlowShell {
    void GoToMainMenu(const std::string& message) override { menus.push_back(message); }
    void ConsoleLog(const std::string& text) override { log.push_back(text); }
    std::vector<std::string> menus;
    std::vector<std::string> log;
};

class GameFlowTest : public ZoneStateTest {
protected:
    void SetUp() override {
        ZoneStateTest::SetUp();
        writers::MapListWriter list;
        list.Thalm("ardan", {"a", "b", "c", "d", "e"});
        list.Zone("zone1", "ardan", "game").Res("zone1", "zone1");
        list.Exit("zone2", 1).Deploy(10.0f, 10.0f, 14.0f, 14.0f);
        list.Zone("zone2", "ardan", "game").Res("zone2", "zone2");
        list.Exit("zone1", 1).Deploy(20.0f, 20.0f, 24.0f, 24.0f);
        list.Zone("zone3", "other", "game").Res("zone2", "zone2");
        list.Zone("bz7g", "other", "game").Res("zone2", "zone2");
        list.Zone("brief1", "ardan", "brief").Res("zone2", "zone2");
        list.Zone("nomap", "ardan", "game");
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", list.Text());
        pack.WriteFile(dir.file("maptexts.res"));
        ASSERT_EQ(texts.AddPack(dir.file("maptexts.res").c_str()), 1);
        ASSERT_TRUE(mapList.ParseFile(texts, "map.txt"));
        InstallPartyItems();
        RegisterGameDataArchiveClasses();
        data.Reset();
        data.AddPreset("");
        CParty party;
        party.Init();
        party.SetZone("zone1");
        data.StorePartyPreset(party);
        flow = std::make_unique<CGameFlow>(*world, data, mapList, files, shell);
    }
    void TearDown() override {
        flow.reset();
        data.Reset();
        SetPartyItemSupport(nullptr);
        ZoneStateTest::TearDown();
    }
    fs::path SavesRoot() const { return dir.path() / "saves"; }

    CTextManager texts;
    CWorldMapList mapList;
    CGameData data;
    FailingFiles files;
    RecordingShell shell;
    std::unique_ptr<CGameFlow> flow;
};

TEST_F(GameFlowTest, LeavingAndEnteringZonesKeepsTheirStateAndCatchesUp) {
    CParty party;
    party.Init();
    party.SetZone("zone1");
    ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
    EXPECT_EQ(world->GetZoneName(), "zone1");
    EXPECT_NEAR(world->GetTimeOfDay(), 4.0f, 1e-3f);
    world->SetZoneType(kZoneGame);
    world->RemoveObject(zonewriter::kLeverId);
    party.GetVariables().Set("gtime", 10.0f);
    ASSERT_EQ(flow->LeaveZone(party), 1) << flow->GetLastError();
    EXPECT_EQ(party.GetVariables().Get("zs.zone1"), 1.0f);
    EXPECT_EQ(party.GetVariables().Get("zt.zone1"), 10.0f);
    EXPECT_TRUE(fs::exists(SavesRoot() / "current" / "zone1.sav"));

    party.SetZone("zone2");
    ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
    EXPECT_EQ(world->GetZoneName(), "zone2");
    ASSERT_EQ(flow->LeaveZone(party), 1);

    // Back after 0.5 game hours by exit 0: 50 catch-up ticks, the lever still gone.
    struct Case {
        float gtime;
        std::int32_t exit;
        int ticks;
    };
    const Case cases[] = {{10.5f, 0, 50}, {22.5f, 0, 1000}, {10.004f, 0, 0}, {11.0f, 5, 0}, {9.0f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gtime);
        party.SetZone("zone1");
        party.SetEntryPoint(c.exit);
        party.GetVariables().Set("gtime", c.gtime);
        party.GetVariables().Set("zt.zone1", 10.0f);
        ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
        EXPECT_EQ(world->GetObjectById(zonewriter::kLeverId), nullptr);
        ASSERT_NE(world->GetObjectById(zonewriter::kFireId), nullptr);
        const std::int32_t saved = world->GetTickCount() - c.ticks;
        (void)saved;
        CMemoryStream payload;
        std::string bytes;
        ASSERT_TRUE(PlatformSaveFiles().ReadFile((SavesRoot() / "current" / "zone1.sav").string(), bytes));
        CMemoryStream source;
        source.Write(bytes.data(), static_cast<int>(bytes.size()));
        source.Seek(0);
        ASSERT_TRUE(ReadSaveChunk(payload, kZoneSaveTag, kSaveChunkVersion, kOldestSaveChunkVersion, source));
        // The stored tick is field 8: after the three names, sun, night and alarms.
        payload.Seek(static_cast<int>(std::string("zone1.mob").size() + std::string("zone1.mpr").size() +
                                      std::string("zone1").size() + 3 + 20 + 80));
        const std::int32_t stored = payload.ReadInt32();
        EXPECT_EQ(world->GetTickCount() - stored, c.ticks);
    }
    EXPECT_EQ(world->GetMapAreas().size(), 1u);

    // An unknown zone and a corrupt state file fail; the party can still go on.
    party.SetZone("nowhere");
    EXPECT_EQ(flow->EnterZone(party), 0);
    std::ofstream(SavesRoot() / "current" / "zone1.sav", std::ios::binary) << "damaged";
    party.SetZone("zone1");
    EXPECT_EQ(flow->EnterZone(party), 0);
    EXPECT_NE(flow->GetLastError().find("is corrupt"), std::string::npos);
}

TEST_F(GameFlowTest, ASaveFailingAtAnyFileOperationKeepsThePreviousSave) {
    CParty party;
    party.Init();
    party.SetZone("zone1");
    ASSERT_EQ(flow->EnterZone(party), 1);
    world->SetZoneType(kZoneGame);
    ASSERT_EQ(world->SetMode(1), 1);
    ASSERT_EQ(flow->LeaveZone(party), 1);
    data.StorePartyPreset(party);
    ASSERT_EQ(flow->EnterZone(party), 1);
    world->SetZoneType(kZoneGame);
    ASSERT_EQ(world->SetMode(1), 1);
    ASSERT_EQ(flow->SaveGame("slot"), 1) << flow->GetLastError();
    const auto previous = testsupport::SnapshotFiles(SavesRoot() / "slot");
    ASSERT_TRUE(previous.count("scenario.sav"));
    ASSERT_TRUE(previous.count("mission.sav"));
    ASSERT_TRUE(previous.count("zone1.sav"));

    for (int i = 0; i < 50; ++i)
        world->WorldTick(false);
    files.calls = 0;
    files.failAt = 0;
    ASSERT_EQ(flow->SaveGame("probe"), 1);
    const int operations = files.calls;
    ASSERT_GT(operations, 5);
    for (int k = 1; k <= operations; ++k) {
        SCOPED_TRACE(k);
        files.calls = 0;
        files.failAt = k;
        const int result = flow->SaveGame("slot");
        files.failAt = 0;
        const auto now = testsupport::SnapshotFiles(SavesRoot() / "slot");
        if (result == 0) {
            EXPECT_EQ(now, previous);
        } else {
            // A failure after the swap (clearing the old copy) still leaves a whole new save.
            EXPECT_TRUE(now.count("scenario.sav") && now.count("mission.sav"));
            ASSERT_EQ(flow->SaveGame("slot"), 1);
            ASSERT_TRUE(fs::exists(SavesRoot() / "slot"));
            break;
        }
        EXPECT_TRUE(world->IsMapReady());
    }
    // Leftovers of failed saves are cleared by the next one.
    files.failAt = 0;
    ASSERT_EQ(flow->SaveGame("slot"), 1);
    for (const auto& entry : fs::directory_iterator(SavesRoot()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The slot's description and picture go into the staged folder with the
// game: a save that fails at any file operation keeps the old slot whole,
// its old description and picture included.
TEST_F(GameFlowTest, SlotFilesReplaceTheOldOnesWithTheGameOrNotAtAll) {
    CParty party;
    party.Init();
    party.SetZone("zone1");
    ASSERT_EQ(flow->EnterZone(party), 1);
    world->SetZoneType(kZoneGame);
    ASSERT_EQ(world->SetMode(1), 1);
    const std::vector<CGameFlow::ExtraFile> first = {{"info.sav", "first info"},
                                                     {"shot.sav", std::string(98304, 'a')}};
    ASSERT_EQ(flow->SaveGame("slot", first), 1) << flow->GetLastError();
    const auto previous = testsupport::SnapshotFiles(SavesRoot() / "slot");
    ASSERT_EQ(previous.at("info.sav"), "first info");
    ASSERT_EQ(previous.at("shot.sav").size(), 98304u);

    const std::vector<CGameFlow::ExtraFile> second = {{"info.sav", "second info"},
                                                      {"shot.sav", std::string(98304, 'b')}};
    files.calls = 0;
    files.failAt = 0;
    ASSERT_EQ(flow->SaveGame("probe", second), 1);
    const int operations = files.calls;
    for (int k = 1; k <= operations; ++k) {
        SCOPED_TRACE(k);
        files.calls = 0;
        files.failAt = k;
        const int result = flow->SaveGame("slot", second);
        files.failAt = 0;
        const auto now = testsupport::SnapshotFiles(SavesRoot() / "slot");
        if (result != 0) {
            EXPECT_EQ(now.at("info.sav"), "second info");
            break;
        }
        EXPECT_EQ(now, previous);
    }
    // An extra file whose name is a path is refused before the swap.
    files.failAt = 0;
    ASSERT_EQ(flow->SaveGame("slot", first), 1);
    const auto kept = testsupport::SnapshotFiles(SavesRoot() / "slot");
    EXPECT_EQ(flow->SaveGame("slot", {{"..\\escape.sav", "x"}}), 0);
    EXPECT_EQ(testsupport::SnapshotFiles(SavesRoot() / "slot"), kept);
    EXPECT_FALSE(fs::exists(SavesRoot() / "escape.sav"));
    // The description and picture beside the game are no zone states: the slot loads.
    EXPECT_EQ(flow->LoadGame("slot"), 1) << flow->GetLastError();
}

TEST_F(GameFlowTest, LoadingRefusesDamagedSavesBeforeAnythingChanges) {
    CParty party;
    party.Init();
    party.SetZone("zone1");
    ASSERT_EQ(flow->EnterZone(party), 1);
    world->SetZoneType(kZoneGame);
    ASSERT_EQ(world->SetMode(1), 1);
    // The zone's unit is saved mid-walk.
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    // The unit walks by its half's orders; its brain stays out of it.
    dynamic_cast<CUnitServer&>(*unit->GetHalf()).GetLogic().Reset();
    CUnitStats stats = unit->GetUnitStats();
    stats.speedBase = stats.speed = 1.0f;
    unit->SetUnitStats(stats);
    world->ActivateObject(*world->GetObjectById(zonewriter::kUnitId));
    const Vector3 from = unit->GetLocalPosition();
    dynamic_cast<CUnitServer&>(*unit->GetHalf())
        .OrderMoveTo({from.x + 2.0f, from.y + 3.0f, 0.0f}, true, false, kUsualRouteLimit);
    for (int i = 0; i < 5; ++i)
        world->WorldTick(false);
    const auto halves = ServerHalves();
    ASSERT_EQ(halves.count(zonewriter::kUnitId), 1u);
    ASSERT_EQ(flow->SaveGame("good"), 1) << flow->GetLastError();
    // A unit running on along one route keeps its half as it was; the half
    // moves on when the walk ends.
    for (int i = 0; i < 600 && ServerHalves() == halves; ++i)
        world->WorldTick(false);
    EXPECT_NE(ServerHalves(), halves);
    std::vector<std::uint8_t> firstMission;
    {
        std::ifstream in(SavesRoot() / "good" / "mission.sav", std::ios::binary);
        firstMission.assign(std::istreambuf_iterator<char>(in), {});
    }

    // Load, then save again with no tick between: equal missions.
    ASSERT_EQ(flow->LoadGame("good"), 1) << flow->GetLastError();
    // Every unit's server half comes back as it was saved.
    EXPECT_EQ(ServerHalves(), halves);
    ASSERT_EQ(world->SetMode(1), 1);
    ASSERT_EQ(flow->SaveGame("again"), 1) << flow->GetLastError();
    {
        std::ifstream a(SavesRoot() / "good" / "mission.sav", std::ios::binary);
        std::ifstream b(SavesRoot() / "again" / "mission.sav", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
                  std::string(std::istreambuf_iterator<char>(b), {}));
    }

    // Damaged copies: a corrupt zone file, a short mission, a wrong tag.
    fs::copy(SavesRoot() / "good", SavesRoot() / "zonebad");
    std::ofstream(SavesRoot() / "zonebad" / "zone2.sav", std::ios::binary) << "not a chunk";
    fs::copy(SavesRoot() / "good", SavesRoot() / "short");
    fs::resize_file(SavesRoot() / "short" / "mission.sav", 20);
    fs::copy(SavesRoot() / "good", SavesRoot() / "tag");
    fs::copy_file(SavesRoot() / "good" / "scenario.sav", SavesRoot() / "tag" / "mission.sav",
                  fs::copy_options::overwrite_existing);
    std::ofstream(SavesRoot() / "current" / "marker.sav") << "kept";
    const auto current = testsupport::SnapshotFiles(SavesRoot() / "current");
    const std::int32_t tick = world->GetTickCount();
    for (const char* name : {"zonebad", "short", "tag", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(flow->LoadGame(name), 0);
        EXPECT_EQ(testsupport::SnapshotFiles(SavesRoot() / "current"), current);
        EXPECT_EQ(world->GetTickCount(), tick);
        EXPECT_TRUE(world->IsMapReady());
        EXPECT_TRUE(shell.menus.empty());
    }
}

TEST_F(GameFlowTest, SaveNamesThatAreNotPlainOpenNothing) {
    ASSERT_EQ(world->SetMode(1), 1);
    for (const char* name : {"../x", "a\\b", "C:x", "", ".hidden", "current", "CURRENT", "a/b"}) {
        SCOPED_TRACE(name);
        files.opened = false;
        EXPECT_EQ(flow->SaveGame(name), 0);
        EXPECT_EQ(flow->LoadGame(name), 0);
        EXPECT_FALSE(files.opened);
    }
    EXPECT_TRUE(CGameFlow::IsSaveName("slot1"));
    // Saving outside single player and loading in network games are refused.
    world->CloseZone();
    ASSERT_EQ(world->SetMode(2), 2);
    EXPECT_EQ(flow->SaveGame("slot"), 0);
    EXPECT_EQ(flow->LoadGame("slot"), 0);
}

TEST_F(GameFlowTest, EnteringAZoneRestartsItsMapScriptsOnceItIsLoaded) {
    // In order: a fresh game zone, the same zone from its saved state, a
    // briefing (its object file's script is reloaded instead), a zone with
    // no map and an unknown zone (neither loads anything).
    struct Case {
        const char* zone;
        bool leaveFirst;
        int entered;
        std::vector<std::pair<std::string, bool>> restarts;
    };
    const Case cases[] = {
        {"zone1", false, 1, {{"zone1", true}}},
        {"zone1", true, 1, {{"zone1", true}}},
        {"brief1", false, 1, {}},
        {"nomap", false, 1, {}},
        {"nowhere", false, 0, {}},
    };
    // The fake run-time notes the zone and whether its map was ready.
    std::vector<std::pair<std::string, bool>> restarts;
    scripts.onRestart = [&] { restarts.emplace_back(world->GetZoneName(), world->IsMapReady()); };
    CParty party;
    party.Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        if (c.leaveFirst) {
            world->SetZoneType(kZoneGame);
            ASSERT_EQ(flow->LeaveZone(party), 1) << flow->GetLastError();
            ASSERT_NE(party.GetVariables().Get(std::string("zs.") + c.zone), 0.0f);
        }
        restarts.clear();
        party.SetZone(c.zone);
        EXPECT_EQ(flow->EnterZone(party), c.entered) << flow->GetLastError();
        EXPECT_EQ(restarts, c.restarts);
    }
}

// A zone whose state cannot be written stays as it was: the units are
// healed only for a state that is then written.
TEST_F(GameFlowTest, LeavingHealsTheUnitsOnlyWhenTheStateCanBeWritten) {
    CParty party;
    party.Init();
    party.SetZone("zone1");
    ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
    world->SetZoneType(kZoneGame);
    CUnit* unit = UnitOf(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    CUnitStats stats = unit->GetUnitStats();
    int wounded = -1;
    for (int i = 0; i < kHitLocations && wounded < 0; ++i)
        if (stats.locations[i].state == kWhole && stats.locations[i].maximum > 1.0f)
            wounded = i;
    ASSERT_GE(wounded, 0);
    const float full = stats.locations[wounded].maximum;
    stats.locations[wounded].hitPoints = full / 2.0f;
    unit->SetUnitStats(stats);

    files.calls = 0;
    files.failAt = 1;
    EXPECT_EQ(flow->LeaveZone(party), 0);
    files.failAt = 0;
    EXPECT_EQ(unit->GetUnitStats().locations[wounded].hitPoints, full / 2.0f);
    EXPECT_EQ(party.GetVariables().Get("zs.zone1"), 0.0f);
    EXPECT_FALSE(fs::exists(SavesRoot() / "current" / "zone1.sav"));

    ASSERT_EQ(flow->LeaveZone(party), 1) << flow->GetLastError();
    EXPECT_EQ(unit->GetUnitStats().locations[wounded].hitPoints, full);
}

// "movie" is taken as an integer: it is kept for a later zone while it is 1.
TEST_F(GameFlowTest, TheMovieVariableCountsAsAnInteger) {
    struct Case {
        float movie;
        bool kept;
    };
    const Case cases[] = {{1.0f, true},   {1.5f, true},   {1.99f, true},  {2.0f, false},
                          {0.99f, false}, {-1.0f, false}, {1e30f, false}, {-1e30f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        CParty party;
        party.Init();
        party.SetZone("zone2");
        party.GetVariables().Set("movie", c.movie);
        ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
        EXPECT_EQ(party.GetVariables().Contains("movie"), c.kept);
    }
}

// A saved game keeps the zone states of the zones on the party's thalm and
// of "bz7g"; every other zone forgets its state. Loading applies the same
// rule with the map list it has then.
TEST_F(GameFlowTest, SavesKeepTheZoneStatesOfThePartysThalmAndOfBz7g) {
    CParty party;
    party.Init();
    party.SetZone("zone1");
    ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
    world->SetZoneType(kZoneGame);
    ASSERT_EQ(flow->LeaveZone(party), 1) << flow->GetLastError();
    const fs::path current = SavesRoot() / "current";
    for (const char* zone : {"zone2", "zone3", "bz7g"}) {
        fs::copy_file(current / "zone1.sav", current / (std::string(zone) + ".sav"));
        party.GetVariables().Set(std::string("zs.") + zone, 1.0f);
    }
    // A state the folder does not hold is forgotten too.
    party.GetVariables().Set("zs.brief1", 1.0f);
    data.StorePartyPreset(party);
    ASSERT_EQ(flow->EnterZone(party), 1) << flow->GetLastError();
    world->SetZoneType(kZoneGame);
    ASSERT_EQ(world->SetMode(1), 1);
    ASSERT_EQ(flow->SaveGame("slot"), 1) << flow->GetLastError();

    struct Case {
        const char* zone;
        bool kept;
    };
    const auto check = [&](const fs::path& folder, const std::vector<Case>& cases) {
        CParty stored;
        stored.Init();
        data.LoadPartyPreset(stored);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.zone);
            EXPECT_EQ(fs::exists(folder / (std::string(c.zone) + ".sav")), c.kept);
            EXPECT_EQ(stored.GetVariables().Get(std::string("zs.") + c.zone), c.kept ? 1.0f : 0.0f);
        }
    };
    check(SavesRoot() / "slot",
          {{"zone1", true}, {"zone2", true}, {"bz7g", true}, {"zone3", false}, {"brief1", false}});

    // Loaded with a map list that has moved "zone2" to another thalm.
    writers::MapListWriter list;
    list.Thalm("ardan", {"a", "b", "c", "d", "e"});
    list.Zone("zone1", "ardan", "game").Res("zone1", "zone1");
    list.Zone("zone2", "other", "game").Res("zone2", "zone2");
    list.Zone("zone3", "other", "game").Res("zone2", "zone2");
    list.Zone("bz7g", "other", "game").Res("zone2", "zone2");
    textwriter::TextPackWriter pack;
    pack.AddEntry("moved.txt", list.Text());
    pack.WriteFile(dir.file("moved.res"));
    CTextManager movedTexts;
    ASSERT_EQ(movedTexts.AddPack(dir.file("moved.res").c_str()), 1);
    CWorldMapList moved;
    ASSERT_TRUE(moved.ParseFile(movedTexts, "moved.txt"));
    CGameFlow later(*world, data, moved, files, shell);
    ASSERT_EQ(later.LoadGame("slot"), 1) << later.GetLastError();
    check(current, {{"zone1", true}, {"bz7g", true}, {"zone2", false}, {"zone3", false}});
}

TEST_F(GameFlowTest, ZoneExitsWithoutANameOrWithAWrongEntranceAreLeftOut) {
    std::vector<CMapArea> exits(4);
    exits[0].name = "zone2";
    exits[0].entrance = 1;
    exits[1].name = "";
    exits[2].name = "zone3";
    exits[2].entrance = -1;
    exits[3].name = "none";
    exits[3].entrance = -1;
    world->SetZoneExits(exits);
    ASSERT_EQ(world->GetMapAreas().size(), 2u);
    EXPECT_EQ(world->GetMapAreas()[0].name, "zone2");
    EXPECT_EQ(world->GetMapAreas()[1].name, "none");
}

} // namespace
