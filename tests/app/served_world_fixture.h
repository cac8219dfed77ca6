// A server world over the sample zone's files in a temporary folder, with its
// player list, the unit databases both worlds read and a log of what the
// server and the network say, for the tests that put clients beside it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

// Writes its packs and zone files afresh for each test, points the shared settings at their
// folder, loads the units back through the program's own database class and links the results into
// a created server world. SetUp stops before any zone is opened, so a test picks its own moment
// for that. The fatal handler, settings, unit kinds and net log outlive a single test, so TearDown
// restores or clears them.
class ServedWorldFixture : public testing::Test {
protected:
    void SetUp() override {
        // Installed first, so a fatal error raised while the data is written or loaded already
        // reaches this handler.
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        savedResources_ = GetSettings().resourcesPath;
        savedWork_ = GetSettings().workPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
        GetSettings().workPath = dir_.path().string() + "/";
        messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
        RegisterUnitClasses();
        reswriter::ResPackWriter pack;
        pack.Add("units.udb", unitsdbwriter::SampleUnitsDatabase());
        pack.WriteFile(dir_.file("database.res"));
        ASSERT_EQ(units_.Load(dir_.path().string() + "/", "database.res"), 1);
        reswriter::ResPackWriter models;
        zonewriter::AddSampleZoneModels(models);
        models.WriteFile(dir_.file("figures.res"));
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(dir_.file("menus.res"));
        ASSERT_EQ(figures_.Init(), 1);
        zonewriter::WriteSampleZone((dir_.path() / "maps").string(), dir_.path().string(), "zone1", 0);
        writers::WriteSampleTexturePacks(dir_.path().string());
        writers::WriteSampleMaterialPack(dir_.path().string());

        SetNetLog(&netLog_);
        world_ = std::make_unique<CWorldServer>();
        players_ = std::make_unique<CWorldServerPlayers>(*world_);
        // The sink captures the fixture, so the list must be gone before serverLog_ is; TearDown
        // sees to that, since serverLog_ is declared later and would otherwise be destroyed first.
        players_->SetLogSink([this](const std::string& line) { serverLog_.push_back(line); });
        WorldServerLinks links;
        links.players = players_.get();
        links.prototypes = &prototypes_;
        links.figures = &figures_;
        world_->SetLinks(links);
        ASSERT_EQ(world_->Create(), 1);
    }
    void TearDown() override {
        // The world lets its players go as it ends.
        world_.reset();
        // The world was linked to this list by plain pointer, so the list has to stay alive until
        // the world has ended.
        players_.reset();
        figures_.Done();
        for (int kind : {50, 51, 52})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
        GetSettings().resourcesPath = savedResources_;
        GetSettings().workPath = savedWork_;
        // The stream is a member of this fixture, and the pointer would dangle once the test
        // object is destroyed.
        SetNetLog(nullptr);
        SetFatalHandler(previous_);
    }

    // Both sides' log lines, for failure reports.
    std::string Logs() {
        std::string text = "server:";
        for (const std::string& line : serverLog_)
            text += "\n  " + line;
        return text + "\nnet log:\n" + netLog_.str();
    }

    testsupport::TempDir dir_;
    // Declared ahead of the two prototype sources because their initialisers take it, and members
    // are built in declaration order.
    CUnitsDatabase units_;
    CUnitPrototypeSource prototypes_{units_};
    // Left out of the server's links; it draws on the same units_, so a client world given it
    // works from the same records.
    CUnitPrototypeSource clientPrototypes_{units_};
    CFigureManager figures_;
    std::unique_ptr<CWorldServer> world_;
    std::unique_ptr<CWorldServerPlayers> players_;
    std::vector<std::string> serverLog_;
    std::ostringstream netLog_;

private:
    FatalHandler previous_ = nullptr;
    std::string savedResources_;
    std::string savedWork_;
};
