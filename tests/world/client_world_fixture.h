// A started client world without display over a temporary folder that holds
// the sample textures, materials, figures and databases: the common ground
// of the client world's tests, on a plain test or on a fixture that provides
// more (a recording 3D device). Settings and the fatal handler come back as
// they were.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "test_support.h"
#include "world/world_client.h"
#include "writers/figure_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"

namespace clientworldtest {

template <class Base>
class ClientWorldFixtureOn : public Base {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        CSettings& s = GetSettings();
        saved_ = s;
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        s.workPath = dir.path().string() + "/";
        s.resourcesPath = dir.path().string() + "/";
        writers::WriteSampleTexturePacks(dir.path().string());
        writers::WriteSampleMaterialPack(dir.path().string());
        figurewriter::WriteSampleFigurePacks(dir.path().string());
        gamedatawriter::WriteSampleDatabasePacks(dir.path().string());
        BeforeWorld();
        StartWorld();
    }
    void TearDown() override {
        world.reset();
        Base::TearDown();
        GetSettings() = saved_;
        SetFatalHandler(previous_);
    }
    // What a test needs in place before the world starts (more files, the
    // objects of a server world the client world's locators fall back on).
    virtual void BeforeWorld() {}
    // A new started world in place of the old one; the messages it shows and
    // its requests for the main menu are recorded.
    void StartWorld(IUnitPrototypeSource* prototypes = nullptr) {
        world.reset();
        world = std::make_unique<CWorldClient>();
        if (prototypes)
            world->SetPrototypes(prototypes);
        ASSERT_EQ(world->Init(), 1);
        world->GetHooks().showMessage = [this](const std::string& t) { messages.push_back(t); };
        world->GetHooks().requestMainMenu = [this] { ++menus; };
    }

    // Bytes that are no message, from the server's end of the link: the tick
    // fails, the link closes, the network log says why once, the main menu
    // is asked for once, and the next ticks go on without a link.
    void ExpectDamagedMessageClosesTheLink(CMessageLink& serverEnd, int length, std::uint8_t seed) {
        const int menusBefore = menus;
        std::ostringstream log;
        std::streambuf* saved = NetLog.rdbuf(log.rdbuf());
        CMemoryStream garbage;
        for (int i = 0; i < length; ++i)
            garbage.WriteUInt8(static_cast<std::uint8_t>(seed ^ (i * 37 + 11)));
        EXPECT_TRUE(serverEnd.Send(garbage));
        EXPECT_TRUE(world->HasServerTick());
        EXPECT_EQ(world->CountServerTicks(), 1);
        EXPECT_FALSE(world->IsConnectionLost());
        EXPECT_EQ(world->Segment(), 0);
        EXPECT_NE(log.str().find(CWorldClient::kParseFailureText), std::string::npos) << log.str();
        EXPECT_EQ(menus, menusBefore + 1);
        EXPECT_TRUE(world->IsConnectionLost());
        log.str("");
        EXPECT_EQ(world->Segment(), 1);
        EXPECT_EQ(world->Segment(), 1);
        NetLog.rdbuf(saved);
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(menus, menusBefore + 1);
    }

    testsupport::TempDir dir;
    std::unique_ptr<CWorldClient> world;
    std::vector<std::string> messages;
    int menus = 0;

private:
    FatalHandler previous_ = nullptr;
    CSettings saved_;
};

class ClientWorldFixture : public ClientWorldFixtureOn<::testing::Test> {};

} // namespace clientworldtest
