// The sample data set, built once per suite by the sample-data builder into a
// temporary folder, and server worlds over its zone: the program's own units
// database and figures, and the shared random table seeded as MORVAITH_SEED
// seeds it, so a run here is the run the program makes from the same seed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/error_report.h"
#include "foundation/random.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/server_halves.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "players/hero_outfitter.h"
#include "players/player_halves.h"
#include "players/player_protocol.h"
#include "program_runner.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_players.h"
#include "world/world_server.h"

class SampleZoneFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        data_ = new testsupport::TempDir();
        const std::filesystem::path maker = programrunner::BuildRoot() / "tools" / "make_sample_data";
        ASSERT_TRUE(std::filesystem::exists(maker)) << maker << " is not built";
        ASSERT_EQ(programrunner::RunProgram({maker.string(), (data_->path() / "data").string()},
                                            data_->path(), {}, 120),
                  0);
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(data_, nullptr);
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        savedResources_ = GetSettings().resourcesPath;
        savedWork_ = GetSettings().workPath;
        const std::filesystem::path root = data_->path() / "data";
        GetSettings().resourcesPath = (root / "res").string() + "/";
        GetSettings().workPath = root.string() + "/";
        RegisterUnitClasses();
        // Placed units take their prototype's block from the program's database.
        ASSERT_EQ(GetUnitsDatabase().Load(GetSettings().resourcesPath, "database.res"), 1);
        ASSERT_EQ(figures_.Init(), 1);
        ASSERT_EQ(figures_.OpenResource((root / "res" / "figures.res").string().c_str()), 1);
        SetNetLog(&netLog_);
    }
    void TearDown() override {
        EndWorld();
        figures_.Done();
        for (int kind : {50, 51, 52})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
        GetSettings().resourcesPath = savedResources_;
        GetSettings().workPath = savedWork_;
        SetNetLog(nullptr);
        SetFatalHandler(previous_);
    }

    // Lets the world go; the world lets its players go as it ends.
    virtual void EndWorld() {
        world_.reset();
        players_.reset();
    }

    // Further links of a new world, made once the world and its players exist.
    virtual void AddLinks(WorldServerLinks&) {}

    // A fresh server world on the sample zone after seeding the shared table.
    void MakeWorld(std::uint32_t seed) {
        EndWorld();
        SharedRandom().SeedFrom(seed);
        world_ = std::make_unique<CWorldServer>();
        players_ = std::make_unique<CWorldServerPlayers>(*world_);
        WorldServerLinks links;
        AddLinks(links);
        links.players = players_.get();
        links.prototypes = &prototypes_;
        links.figures = &figures_;
        world_->SetLinks(links);
        ASSERT_EQ(world_->Create(), 1);
        ASSERT_EQ(world_->NewZone("greenfold.mpr", "greenfold.mob", "greenfold"), 1)
            << world_->GetZoneError();
        world_->SetMode(1);
        world_->SetZoneType(kZoneCommandLine);
        world_->SetZoneValid(true);
    }

    CUnit* Unit(std::int32_t id) {
        IWorldObject* object = world_->GetObjectById(id);
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    }

    static inline testsupport::TempDir* data_ = nullptr;
    CUnitPrototypeSource prototypes_{GetUnitsDatabase()};
    CFigureManager figures_;
    std::unique_ptr<CWorldServer> world_;
    std::unique_ptr<CWorldServerPlayers> players_;
    std::ostringstream netLog_;

private:
    FatalHandler previous_ = nullptr;
    std::string savedResources_;
    std::string savedWork_;
};

// The sample zone with the player halves and the hero outfitter the program
// installs, so players log in and heroes are outfitted as in the game.
class SamplePlayersFixture : public SampleZoneFixture {
protected:
    void SetUp() override {
        SampleZoneFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPlayerHalves();
        InstallHeroOutfitter();
    }
    void TearDown() override {
        SampleZoneFixture::TearDown();
        CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
        SetHeroOutfitter(nullptr);
    }
};
