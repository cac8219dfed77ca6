// Units walking on a flat written zone through their real server halves: the
// zone's archive and AI types are written to a folder of their own, the AI
// map is loaded and its path finder built, and each unit gets a server half
// that plans, follows and marks its routes as in the server world. Shared by
// tests and benchmarks, so it uses nothing of the test framework.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "foundation/base_manager.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace walking {

class UnitMaker : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "WalkingUnits"; }
    int GetClassCode() const override { return 904; }
};

class ServerWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return units; }
    std::int32_t tick = 100;
    int units = 0;
    CAIMap* map = nullptr;

    static ServerWorld*& Current() {
        static ServerWorld* world = nullptr;
        return world;
    }
};

class Crowd {
public:
    // A flat zone of `sectors` x `sectors` sectors written under `tag`.
    Crowd(const std::string& tag, int sectors, std::int32_t startTick = 100) {
        dir_ = std::filesystem::temp_directory_path() / ("morvaith_" + tag + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        mapwriter::ArchiveFields archive = mapwriter::FlatArchive(sectors, sectors, 0);
        archive.map.maxHeight = 5.11f;
        mapwriter::WriteArchive(archive, (dir_ / "zone.mpr").string());
        aiinfowriter::AiInfoFields info;
        info.types = {{"0", "Grass", 1024, 1, 100, 100, 100}, {"7", "Road", 1228, 1, 100, 100, 110}};
        aiinfowriter::WriteAiInfoPack(info, (dir_ / "aiinfo.res").string());
        if (map_.Load((dir_ / "zone.mpr").string(), dir_.string() + "/") != 1) {
            std::fprintf(stderr, "the written AI map did not load\n");
            std::exit(1);
        }
        map_.RebuildArea(0, map_.GetWidth() - 1, 0, map_.GetHeight() - 1);
        map_.GetPathFinder().RebuildAll(&map_);
        world_.map = &map_;
        world_.tick = startTick;
        ServerWorld::Current() = &world_;
        SetUnitServerWorldLocator([](CBaseManager*) -> IUnitServerWorld* { return ServerWorld::Current(); });
        map_.SetCurrentTick(world_.tick);
    }
    ~Crowd() {
        Clear();
        SetUnitServerWorldLocator(nullptr);
        ServerWorld::Current() = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Takes the units out of the zone and lets them go.
    void Clear() {
        for (CUnit* unit : units_) {
            map_.GetSectorGrid().RemoveObject(unit);
            unit->SetUnitHalf(nullptr);
            unit->Release();
            unit->Done();
        }
        units_.clear();
        halves_.clear();
        world_.units = 0;
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    // A standing unit at `at` with its server half, in the zone's grid.
    CUnit& Add(const Vector3& at) {
        auto* unit = static_cast<CUnit*>(maker_.RegisterInstant(50, -1));
        unit->AddRef();
        // What is set from here on reaches a copy made from the unit.
        unit->ResetStateBaseline();
        CUnitStats stats;
        stats.speed = 1.0f;
        stats.gait[0] = stats.gait[1] = stats.gait[2] = 0.3f;
        stats.gait[3] = 0.5f;
        stats.layerUpright = stats.layerPosture0 = stats.layerPosture1 = 3;
        unit->SetUnitStats(stats);
        unit->SetLocalPosition(at);
        unit->SetPosture(kPostureStanding, kPostureStanding);
        // Halves belong to no manager: the crowd keeps them.
        halves_.push_back(std::make_unique<CUnitServer>());
        CUnitServer& half = *halves_.back();
        half.AddRef();
        half.Init();
        unit->SetUnitHalf(&half);
        unit->UpdateFootprint();
        map_.GetSectorGrid().AddObject(unit);
        half.ReadPostureState();
        units_.push_back(unit);
        world_.units = static_cast<int>(units_.size());
        return *unit;
    }

    static CUnitServer& Half(CUnit& unit) { return *static_cast<CUnitServer*>(unit.GetHalf()); }
    CUnitServer& Half(std::size_t i) { return Half(*units_[i]); }
    // Standing with nothing left to do.
    bool IsIdle(std::size_t i) {
        CUnitServer& half = Half(i);
        return half.GetActionState() == kActionStandIdle && half.GetPendingOrder().type == kOrderNone;
    }

    // The next tick: every unit's server half runs its segment, or, with
    // `whole`, the unit's own segment as the server world's object pass
    // runs it (which needs a map-object world).
    void Tick(bool whole = false) {
        ++world_.tick;
        map_.SetCurrentTick(world_.tick);
        for (CUnit* unit : units_) {
            if (whole)
                unit->Segment();
            else
                Half(*unit).Segment();
        }
    }

    CAIMap& Map() { return map_; }
    ServerWorld& World() { return world_; }
    std::int32_t GetTick() const { return world_.tick; }
    const std::vector<CUnit*>& Units() const { return units_; }

private:
    std::filesystem::path dir_;
    CAIMap map_;
    ServerWorld world_;
    UnitMaker maker_;
    std::vector<CUnit*> units_;
    std::vector<std::unique_ptr<CUnitServer>> halves_;
};

} // namespace walking
