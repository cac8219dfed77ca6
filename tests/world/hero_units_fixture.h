// Server worlds that make real units: the sample units database and the
// footprint models written to a temporary work folder (UnitsWorldTest, with
// the zone writer's sample zones at hand), and on top of it players that the
// test makes and hero records whose units the world builds (HeroUnitsTest).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "models/figure_manager.h"
#include "players/party.h"
#include "players/party_items.h"
#include "players/player.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_fixture.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace worldfakes {

// Heroes of the units database's prototypes drawn with a footprint model.
struct FootprintOutfitter : IHeroOutfitter {
    explicit FootprintOutfitter(CUnitsDatabase& database) : units(database) {}
    bool FindPrototype(const std::string& unitType, HeroPrototype& out) override {
        if (!units.FindPrototype(unitType))
            return false;
        out.figureText = "fpmarker";
        return true;
    }
    void CreateHeroStats(const std::string&, CUnitStats&) override {}
    bool GetPrototypeEquipment(const std::string&, HeroEquipment&) override { return false; }
    CUnitsDatabase& units;
};

// Records the source effects the world asks for (effect code and record id).
struct RecordingSourceEffects : IWorldSourceEffects {
    IWorldEffect* CreateSourceEffect(int code, const CMobRecord& record) override {
        asked.push_back({code, record.id});
        auto effect = std::make_unique<FakeEffect>();
        effect->id = record.id;
        effect->refs = 1;
        made.push_back(std::move(effect));
        return made.back().get();
    }
    std::vector<std::pair<int, std::int32_t>> asked;
    std::vector<std::unique_ptr<FakeEffect>> made;
};

class UnitsWorldTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        savedWork_ = GetSettings().workPath;
        GetSettings().workPath = dir.path().string() + "/";
        RegisterUnitClasses();
        reswriter::ResPackWriter pack;
        pack.Add("units.udb", unitsdbwriter::SampleUnitsDatabase());
        pack.WriteFile(dir.file("database.res"));
        ASSERT_EQ(units.Load(dir.path().string() + "/", "database.res"), 1);
        reswriter::ResPackWriter models;
        zonewriter::AddSampleZoneModels(models);
        models.WriteFile(dir.file("figures.res"));
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(dir.file("menus.res"));
        ASSERT_EQ(figures.Init(), 1);
        maps = (dir.path() / "maps").string();
        links.aiMap = nullptr;
        links.prototypes = &prototypes;
        links.sourceEffects = &sources;
        links.figures = &figures;
        world = std::make_unique<CWorldServer>();
        world->SetLinks(links);
        ASSERT_EQ(world->Create(), 1);
    }
    void TearDown() override {
        world.reset();
        figures.Done();
        for (int kind : {50, 51, 52})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
        GetSettings().workPath = savedWork_;
        ServerWorldTest::TearDown();
    }
    // The zone writer's sample zones "zone1" and "zone2" in the maps folder.
    void WriteSampleZones() {
        zonewriter::WriteSampleZone(maps, dir.path().string(), "zone1", 0);
        zonewriter::WriteSampleZone(maps, dir.path().string(), "zone2", 1);
    }

    CUnitsDatabase units;
    CUnitPrototypeSource prototypes{units};
    RecordingSourceEffects sources;
    CFigureManager figures;
    std::string maps;

private:
    std::string savedWork_;
};

class HeroUnitsTest : public UnitsWorldTest {
protected:
    void SetUp() override {
        UnitsWorldTest::SetUp();
        SetHeroOutfitter(&outfitter);
        world->SetZoneType(kZoneGame);
    }
    void TearDown() override {
        ReleasePlayers();
        UnitsWorldTest::TearDown();
        SetHeroOutfitter(nullptr);
    }
    // Lets go of every player made so far, so a table's next case starts
    // with none.
    void ReleasePlayers() {
        for (CPlayer* player : made)
            player->Release();
        made.clear();
    }
    CPlayer& MakePlayer(int number) {
        CPlayer* player = world->GetPlayerManager().CreatePlayer();
        EXPECT_NE(player, nullptr);
        player->SetNumber(number);
        made.push_back(player);
        return *player;
    }
    // A hero record of the party drawn with a footprint model the packs hold.
    CHeroRecord& AddHeroRecord(CParty& party, const std::string& key, const std::string& prototype = "Hero") {
        CHeroRecord* hero = party.AddHero(key, prototype, key);
        hero->figureText = "fpmarker";
        return *hero;
    }
    std::vector<CHeroRecord*> Records(CParty& party) {
        std::vector<CHeroRecord*> records;
        for (CHeroRecord& hero : party.GetHeroes())
            records.push_back(&hero);
        return records;
    }
    CUnit* UnitOf(std::int32_t id) {
        IWorldObject* object = world->GetObjectById(id);
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    }

    FootprintOutfitter outfitter{units};
    std::vector<CPlayer*> made;
};

} // namespace worldfakes
