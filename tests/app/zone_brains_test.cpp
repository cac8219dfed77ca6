// The sample zone's units under their brains in one server world, built from
// the sample-data builder's files: the brains take their map records, sense
// each other through their units, walk, and replay tick by tick from a seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "ai/route.h"
#include "ai/unit_logic.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "sample_zone_fixture.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/unit_server.h"
#include "units/unit_server_params.h"
#include "units/units_database.h"
#include "world/world_players.h"
#include "world/world_report.h"
#include "world/world_server.h"
#include "writers/sample_mob.h"

namespace {

namespace fs = std::filesystem;

class ZoneBrains : public SampleZoneFixture {
protected:
    CUnitLogic* Brain(std::int32_t id) {
        CUnit* unit = Unit(id);
        CUnitServer* half = unit ? unit->GetServerUnitHalf() : nullptr;
        return half ? &half->GetLogic() : nullptr;
    }
};

TEST_F(ZoneBrains, UnitsTakeTheirRecordsWalkAndHearTheOtherSide) {
    MakeWorld(7);
    // The map records reach the brains: kinds as the file gives them.
    struct Expect {
        std::int32_t id;
        std::int32_t kind;
    };
    const Expect records[] = {
        {writers::kSampleVillagerId, kMotivationPatrol}, {writers::kSampleWolfId, kMotivationSentry},
        {writers::kSampleScoutId, kMotivationSentry},    {writers::kSampleWardenId, kMotivationGuard},
        {writers::kSampleProwlerId, kMotivationPatrol},
    };
    std::map<std::int32_t, Vector3> start;
    for (const Expect& e : records) {
        ASSERT_NE(Brain(e.id), nullptr) << e.id;
        start[e.id] = Unit(e.id)->GetLocalPosition();
    }
    world_->Segment();
    for (const Expect& e : records)
        EXPECT_EQ(Brain(e.id)->GetCurrentKind(), e.kind) << e.id;

    bool scoutInvestigated = false;
    // How far each unit got from its start while it still kept the
    // motivation of its record: a patrol is walked, not fled or fought over.
    std::map<std::int32_t, float> farthest;
    for (int tick = 0; tick < 1500; ++tick) {
        world_->Segment();
        scoutInvestigated =
            scoutInvestigated || Brain(writers::kSampleScoutId)->GetCurrentKind() == kMotivationSuspection;
        for (const Expect& e : records) {
            if (Brain(e.id)->GetCurrentKind() != e.kind)
                continue;
            const Vector3 p = Unit(e.id)->GetLocalPosition();
            const Vector3& s = start[e.id];
            farthest[e.id] = std::max(farthest[e.id], std::hypot(p.x - s.x, p.y - s.y));
        }
    }
    // Both patrols walk their points.
    EXPECT_GT(farthest[writers::kSampleVillagerId], 5.0f) << ServerWorldReport(*world_);
    EXPECT_GT(farthest[writers::kSampleProwlerId], 5.0f) << ServerWorldReport(*world_);
    // The wolf beside the villager's walk hears the steps and investigates.
    EXPECT_TRUE(scoutInvestigated) << ServerWorldReport(*world_);
}

// The zone as the loader leaves it: every unit plans a route from where it
// stands to each point of its patrols, on the world's own AI map, and every
// step of the route is a single step onto ground open to the unit's layer.
TEST_F(ZoneBrains, EveryUnitPlansARouteToEachOfItsPatrolPoints) {
    MakeWorld(7);
    CAIMap& map = world_->GetAIMap().GetMap();
    int patrolling = 0, plans = 0;
    for (const auto& [id, object] : world_->GetDynamicObjects().GetMap()) {
        CUnit* unit = Unit(id);
        CUnitLogic* brain = Brain(id);
        if (!unit || !brain)
            continue;
        IAIUnit* walker = AsAIUnit(unit);
        ASSERT_NE(walker, nullptr) << id;
        bool patrols = false;
        for (const CUnitAIParams& record : brain->GetBehaviourRecords())
            for (const AIParamsPatrolPoint& point : record.patrolPoints) {
                SCOPED_TRACE(testing::Message()
                             << "unit " << id << " to " << point.point.x << "," << point.point.y);
                patrols = true;
                int gx, gy, sx, sy;
                ASSERT_TRUE(AITileOfPoint(point.point.x, point.point.y, gx, gy));
                const Vector3 at = unit->GetLocalPosition();
                ASSERT_TRUE(AITileOfPoint(at.x, at.y, sx, sy));
                if (gx == sx && gy == sy)
                    continue;
                CRoute route;
                ASSERT_TRUE(map.PlanRoute(unit, point.point, route, 1.0e6f, 0.0f));
                ++plans;
                EXPECT_FALSE(route.IsPartial());
                std::vector<PathPoint> path;
                for (const CPathPointList* list : {&route.GetMotionPoints(), &route.GetRoutePoints()}) {
                    for (const PathPoint& p : list->Points()) {
                        if (path.empty() || !path.back().SamePlace(p))
                            path.push_back(p);
                    }
                }
                ASSERT_FALSE(path.empty());
                for (std::size_t i = 0; i < path.size(); ++i) {
                    ASSERT_TRUE(map.IsInside(path[i].x, path[i].y)) << i;
                    EXPECT_NE(map.GetCode(path[i].x, path[i].y, walker->GetAILayer()), 0) << "point " << i;
                    if (i > 0) {
                        EXPECT_NE(DirectionOf(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y), 0)
                            << "step " << i;
                    }
                }
                // The goal may move to where the unit can stand, never far.
                EXPECT_LE(std::max(std::abs(path.back().x - gx), std::abs(path.back().y - gy)), 1);
            }
        patrolling += patrols;
    }
    // The sample's villager and prowler patrol.
    EXPECT_GE(patrolling, 2);
    EXPECT_GE(plans, 2);
}

TEST_F(ZoneBrains, TheWorldReportGivesEachUnitsCurrentWeapon) {
    MakeWorld(5);
    CUnit* villager = Unit(writers::kSampleVillagerId);
    ASSERT_NE(villager, nullptr);
    auto weaponOf = [&](std::int32_t id) {
        std::istringstream report(ServerWorldReport(*world_));
        std::string line;
        const std::string head = "object " + std::to_string(id) + " ";
        while (std::getline(report, line))
            if (line.rfind(head, 0) == 0) {
                const std::size_t at = line.find(" weapon ");
                return at == std::string::npos ? -99 : std::stoi(line.substr(at + 8));
            }
        return -98;
    };
    for (int slot : {1, 0, -1}) {
        villager->SetCurrentWeapon(slot);
        EXPECT_EQ(weaponOf(writers::kSampleVillagerId), slot);
    }
}

TEST_F(ZoneBrains, TheZoneReplaysToEqualDigestsEveryTick) {
    auto run = [&](std::uint32_t seed) {
        MakeWorld(seed);
        std::vector<std::uint64_t> digests;
        for (int tick = 0; tick < 2000; ++tick) {
            world_->Segment();
            digests.push_back(world_->Digest());
        }
        return digests;
    };
    const std::vector<std::uint64_t> first = run(11);
    const std::vector<std::uint64_t> second = run(11);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "tick " << i + 1;
}

TEST_F(ZoneBrains, TheDigestHoldsWhatTheBrainsKnow) {
    // Each brain field the replay must repeat changes the world's digest.
    MakeWorld(3);
    world_->Segment();
    CUnitLogic* brain = Brain(writers::kSampleScoutId);
    ASSERT_NE(brain, nullptr);
    const std::uint64_t base = world_->Digest();
    struct Change {
        const char* name;
        void (*apply)(CUnitLogic&, CMapObject& other);
    };
    const Change changes[] = {
        {"action state",
         [](CUnitLogic& b, CMapObject&) {
             b.actionState = b.actionState == kBrainApproach ? kBrainIdle : kBrainApproach;
         }},
        {"alert", [](CUnitLogic& b, CMapObject&) { b.record.alert += 7; }},
        {"investigation x", [](CUnitLogic& b, CMapObject&) { b.record.investigationX += 1.5f; }},
        {"investigation y", [](CUnitLogic& b, CMapObject&) { b.record.investigationY -= 2.5f; }},
        {"seen keys",
         [](CUnitLogic& b, CMapObject& other) {
             b.record.seen.emplace_back();
             b.record.seen.back().Assign(&other);
         }},
    };
    CUnit* other = Unit(writers::kSampleVillagerId);
    ASSERT_NE(other, nullptr);
    for (const Change& c : changes) {
        const std::int32_t action = brain->actionState;
        const std::int32_t alert = brain->record.alert;
        const float x = brain->record.investigationX, y = brain->record.investigationY;
        const std::size_t seen = brain->record.seen.size();
        c.apply(*brain, *other);
        EXPECT_NE(world_->Digest(), base) << c.name;
        brain->actionState = action;
        brain->record.alert = alert;
        brain->record.investigationX = x;
        brain->record.investigationY = y;
        brain->record.seen.resize(seen);
        EXPECT_EQ(world_->Digest(), base) << c.name;
    }
}

TEST_F(ZoneBrains, EachUnitsHalfAndBrainReadBackWhatTheyWrote) {
    MakeWorld(5);
    int units = 0;
    for (int round = 0; round < 3; ++round) {
        for (int tick = 0; tick < 200; ++tick)
            world_->Segment();
        for (const auto& [id, object] : world_->GetDynamicObjects().GetMap()) {
            CUnit* unit = Unit(id);
            CUnitServer* half = unit ? unit->GetServerUnitHalf() : nullptr;
            if (!half)
                continue;
            SCOPED_TRACE(testing::Message() << "unit " << id << " after " << (round + 1) * 200 << " ticks");
            ++units;
            // The whole unit, its half and its brain as written.
            CMemoryStream first;
            first.SetVersion(kServerHalfSaveVersion);
            unit->Save(first);
            CMemoryStream brainFirst;
            half->GetLogic().Save(brainFirst);
            first.Seek(0);
            ASSERT_TRUE(unit->LoadUnit(first)) << half->GetLoadError();
            EXPECT_EQ(first.GetPosition(), first.GetSize());
            CMemoryStream second;
            second.SetVersion(kServerHalfSaveVersion);
            unit->Save(second);
            ASSERT_EQ(second.GetSize(), first.GetSize());
            EXPECT_EQ(std::vector<std::uint8_t>(second.GetBuffer(), second.GetBuffer() + second.GetSize()),
                      std::vector<std::uint8_t>(first.GetBuffer(), first.GetBuffer() + first.GetSize()));
            CMemoryStream brainSecond;
            half->GetLogic().Save(brainSecond);
            EXPECT_EQ(std::vector<std::uint8_t>(brainSecond.GetBuffer(),
                                                brainSecond.GetBuffer() + brainSecond.GetSize()),
                      std::vector<std::uint8_t>(brainFirst.GetBuffer(),
                                                brainFirst.GetBuffer() + brainFirst.GetSize()));
        }
    }
    EXPECT_GE(units, 3 * 5);
}

TEST_F(ZoneBrains, AZoneSavedMidFightLoadsAndSavesTheSamePayloadAndFightsOn) {
    // The sample zone runs until its sides fight: some unit attacks (action
    // 3) under its Aggression (kind 4). Its state then goes through SaveZone,
    // LoadSave and SaveZone again into the same bytes; the loaded zone fights
    // on, blows land, and the round trip holds again later in the fight.
    const auto fighting = [&] {
        for (const auto& [id, object] : world_->GetDynamicObjects().GetMap()) {
            CUnitLogic* brain = Brain(id);
            if (brain && brain->actionState == kBrainAttack &&
                brain->GetCurrentKind() == kMotivationAggression)
                return true;
        }
        return false;
    };
    // Every unit's hit points, by key.
    const auto hitPoints = [&] {
        std::map<std::int32_t, float> out;
        for (const auto& [id, object] : world_->GetDynamicObjects().GetMap()) {
            ObjectParams params;
            if (CUnit* unit = Unit(id); unit && ReadUnitParams(*unit, params))
                out[id] = params.hitPoints;
        }
        return out;
    };
    const auto save = [&] {
        CMemoryStream stream;
        world_->SaveZone(stream);
        return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    };
    // Loads the bytes over a fresh zone; the offset of the first byte its
    // save differs from them at, -1 when none does.
    const auto roundTrip = [&](const std::vector<std::uint8_t>& bytes) -> std::ptrdiff_t {
        MakeWorld(4242);
        CMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        stream.SetVersion(kSaveChunkVersion);
        if (world_->LoadSave(stream, nullptr) != 1) {
            ADD_FAILURE() << world_->GetZoneError();
            return 0;
        }
        const std::vector<std::uint8_t> again = save();
        std::size_t at = 0;
        while (at < bytes.size() && at < again.size() && bytes[at] == again[at])
            ++at;
        return at == bytes.size() && at == again.size() ? -1 : std::ptrdiff_t(at);
    };

    MakeWorld(4242);
    int ticks = 0;
    for (; ticks < 3000 && !fighting(); ++ticks)
        world_->Segment();
    ASSERT_TRUE(fighting()) << "no fight within " << ticks << " ticks";
    // A few ticks into the fight, so that blows are under way.
    for (int i = 0; i < 5; ++i)
        world_->Segment();
    const std::vector<std::uint8_t> first = save();
    const std::map<std::int32_t, float> before = hitPoints();

    ASSERT_EQ(roundTrip(first), -1);
    EXPECT_TRUE(fighting());
    EXPECT_EQ(hitPoints(), before);
    bool hurt = false;
    for (int i = 0; i < 300 && !hurt; ++i) {
        world_->Segment();
        for (const auto& [id, hp] : hitPoints())
            hurt = hurt || (before.count(id) && hp < before.at(id));
    }
    EXPECT_TRUE(hurt) << "no blow landed after the load";
    EXPECT_EQ(roundTrip(save()), -1) << "later in the fight";
}

TEST_F(ZoneBrains, AZoneStateWithADamagedBrainIsRefusedWholeAndTheGoodOneLoadsAfter) {
    // A brain stream has no length to skip it by: a unit whose brain names a
    // motivation kind no brain has fails the whole zone state, with a reason.
    MakeWorld(4242);
    for (int i = 0; i < 100; ++i)
        world_->Segment();
    CMemoryStream saved;
    world_->SaveZone(saved);
    const std::vector<std::uint8_t> good(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize());
    const auto load = [&](const std::vector<std::uint8_t>& bytes) {
        MakeWorld(4242);
        CMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        stream.SetVersion(kSaveChunkVersion);
        return world_->LoadSave(stream, nullptr);
    };
    // The villager's brain as it stands in the zone state: its first
    // motivation kind follows the fixed head, the look stops and the
    // motivation count and current index.
    CUnitLogic* brain = Brain(writers::kSampleVillagerId);
    ASSERT_NE(brain, nullptr);
    ASSERT_FALSE(brain->GetMotivations().empty());
    CMemoryStream own;
    own.SetVersion(kSaveChunkVersion);
    brain->Save(own);
    const std::vector<std::uint8_t> image(own.GetBuffer(), own.GetBuffer() + own.GetSize());
    const auto at = std::search(good.begin(), good.end(), image.begin(), image.end());
    ASSERT_NE(at, good.end()) << "the brain's bytes are in the zone state";
    const std::size_t kindAt = std::size_t(at - good.begin()) + 84 + 13 * brain->lookList.size();
    std::int32_t kind = 0;
    std::memcpy(&kind, &good[kindAt], 4);
    ASSERT_EQ(kind, static_cast<const CMotivation*>(brain->GetMotivations()[0].Get())->GetKind());

    for (const std::int32_t bad : {9, 11, -1}) {
        SCOPED_TRACE(bad);
        std::vector<std::uint8_t> damaged = good;
        std::memcpy(&damaged[kindAt], &bad, 4);
        EXPECT_EQ(load(damaged), 0);
        EXPECT_NE(world_->GetZoneError().find("brain: a motivation of kind " + std::to_string(bad)),
                  std::string::npos)
            << world_->GetZoneError();
        EXPECT_FALSE(world_->IsMapReady());
        EXPECT_EQ(world_->GetObjects().GetCount(), 0u);
    }
    ASSERT_EQ(load(good), 1) << world_->GetZoneError();
    EXPECT_NE(Brain(writers::kSampleVillagerId), nullptr);
}

} // namespace
