// The client world's graphics as the shell runs them before the client world
// exists, and the main menu's request of the game flow, on the sample packs.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/app_interface.h"
#include "app/shell_worlds.h"
#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "models/figure.h"
#include "models/figure_client_half.h"
#include "models/figure_manager.h"
#include "render/camera.h"
#include "render/draw_helpers.h"
#include "render/dx_direct3d_device.h"
#include "render/light.h"
#include "render/material.h"
#include "services/settings.h"
#include "test_support.h"
#include "ui/screens/credits_screen.h"
#include "world/world_client.h"
#include "world/world_client_graphics.h"
#include "writers/camera_path_writer.h"
#include "writers/figure_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"

namespace {

namespace fs = std::filesystem;

class ClientGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        CSettings& s = GetSettings();
        previousWork_ = s.workPath;
        previousResources_ = s.resourcesPath;
        s.workPath = dir_.path().string() + "/";
        s.resourcesPath = (dir_.path() / "res").string() + "/";
        const std::string res = (dir_.path() / "res").string();
        writers::WriteSampleTexturePacks(res);
        writers::WriteSampleMaterialPack(res);
        figurewriter::WriteSampleFigurePacks(res);
        gamedatawriter::WriteSampleDatabasePacks(res);
        fs::create_directories(dir_.path() / "textures");
    }
    void TearDown() override {
        GetShellWorlds().ClientDone();
        GetClientGraphics().Done();
        GetSettings().workPath = previousWork_;
        GetSettings().resourcesPath = previousResources_;
        SetFatalHandler(previousHandler_);
    }

    // A generated texture on the texture manager's list, and a bitmap that is not.
    void PlantGeneratedTexture() {
        testsupport::WriteBytes(Generated().string(), {1, 2, 3});
        testsupport::WriteBytes((dir_.path() / "textures" / "keep.bmp").string(), {4});
        testsupport::WriteBytes((dir_.path() / "textures" / "generated.lst").string(),
                                {'p', 'r', 'o', 't', '1', 'p', '\n'});
    }
    fs::path Generated() const { return dir_.path() / "textures" / "prot1p.mmp"; }

    testsupport::TempDir dir_;
    FatalHandler previousHandler_ = nullptr;
    std::string previousWork_, previousResources_;
};

TEST_F(ClientGraphicsTest, StartsEveryManagerAndTheirHooks) {
    CClientGraphics& g = GetClientGraphics();
    ASSERT_FALSE(g.IsStarted());
    EXPECT_EQ(GetTextureCatalog(), nullptr);
    g.Init();
    ASSERT_TRUE(g.IsStarted());
    ASSERT_NE(g.GetTextureManager(), nullptr);
    ASSERT_NE(g.GetMaterialManager(), nullptr);
    ASSERT_NE(g.GetLightManager(), nullptr);
    ASSERT_NE(g.GetFigureManager(), nullptr);
    EXPECT_EQ(g.GetFigureLoader(), nullptr); // no display yet
    EXPECT_EQ(g.GetTextureManager()->GetResourceCount(), 3u);

    // The material kinds come from the sample material pack.
    CMaterial* skin = g.GetMaterialManager()->CreateMaterial(21);
    ASSERT_NE(skin, nullptr);
    EXPECT_FLOAT_EQ(skin->Description().diffuse[0], 0.6f);
    EXPECT_FLOAT_EQ(skin->Description().ambient[0], 0.7f);

    // Figures get their drawing half from the client-half manager.
    CFigure* figure = g.GetFigureManager()->CreateFigure("sample", "body", false);
    ASSERT_NE(figure, nullptr);
    EXPECT_NE(GetFigureClientHalf(figure), nullptr);
    EXPECT_EQ(g.GetClientSpecificManager()->GetInstantCount(), 1);

    // Drawing reads the client time of these graphics.
    IFigureDrawEnvironment* installed = SetFigureDrawEnvironment(nullptr);
    EXPECT_EQ(installed, &g);
    SetFigureDrawEnvironment(installed);
}

TEST_F(ClientGraphicsTest, TheDrawHelpersFindTexturesThroughTheTextureManager) {
    CClientGraphics& g = GetClientGraphics();
    g.Init();
    ITextureCatalog* catalog = GetTextureCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->FindTexture(CTextureManager::kTypeStatic, "sample"), nullptr);

    ITextureHandle* handle = catalog->RegisterTexture(CTextureManager::kTypeStatic);
    ASSERT_NE(handle, nullptr);
    handle->SetName("sample");
    EXPECT_FALSE(handle->IsLoaded());
    EXPECT_EQ(catalog->FindTexture(CTextureManager::kTypeStatic, "sample"), handle);
    CTexture* texture = g.GetTextureManager()->FindTexture(CTextureManager::kTypeStatic, "sample");
    ASSERT_NE(texture, nullptr);
    handle->AddRef();
    handle->AddRef();
    EXPECT_EQ(texture->GetRefCount(), 2);
    handle->Release();
    EXPECT_EQ(texture->GetRefCount(), 1);
    handle->Release(); // the last one: the texture leaves the manager's keys
    EXPECT_EQ(catalog->FindTexture(CTextureManager::kTypeStatic, "sample"), nullptr);

    g.Done();
    EXPECT_EQ(GetTextureCatalog(), nullptr);
    EXPECT_EQ(GetTextureService(), nullptr);
}

TEST_F(ClientGraphicsTest, GeneratedTexturesGoAtStartAndAtDone) {
    PlantGeneratedTexture();
    CClientGraphics& g = GetClientGraphics();
    g.Init();
    EXPECT_FALSE(fs::exists(Generated()));
    EXPECT_TRUE(fs::exists(dir_.path() / "textures" / "keep.bmp"));

    PlantGeneratedTexture();
    g.DeleteGeneratedTextures();
    EXPECT_FALSE(fs::exists(Generated()));

    PlantGeneratedTexture();
    g.Done();
    EXPECT_FALSE(fs::exists(Generated()));
    EXPECT_TRUE(fs::exists(dir_.path() / "textures" / "keep.bmp"));
    EXPECT_FALSE(g.IsStarted());
}

TEST_F(ClientGraphicsTest, TicksCountAndTheClientTimeAddsTheLoopsFraction) {
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ClientInit();
    CClientGraphics& g = GetClientGraphics();
    EXPECT_EQ(worlds.GetClientTickCounter(), 0);
    EXPECT_EQ(worlds.ClientSegment(), 1);
    EXPECT_EQ(worlds.ClientSegment(), 1);
    EXPECT_EQ(worlds.ClientSegment(), 1);
    worlds.SetInterpolationFactor(0.25f);
    EXPECT_EQ(worlds.GetClientTickCounter(), 3);
    EXPECT_FLOAT_EQ(g.GetClientTime(), 3.25f);
    worlds.ClientDone();
    EXPECT_FALSE(g.IsStarted());
}

TEST_F(ClientGraphicsTest, TheMainMenuShowsTheFirstViewOfItsCameraPathAndHoldsIt) {
    campathwriter::WriteSampleCameraPaths(dir_.path().string());
    CCamera& camera = GetCamera();
    camera.SetHeld(false);
    camera.SetLocalPosition(Vector3{1.0f, 2.0f, 3.0f});
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ClientInit();
    worlds.SetCamera(true); // the camera finds its paths through the client world

    worlds.GameFlowUpdate(); // nothing asked yet
    EXPECT_FALSE(worlds.IsMainMenuShown());
    EXPECT_FLOAT_EQ(camera.GetLocalPosition().x, 1.0f);

    worlds.QuitNetworkGame();
    worlds.GameFlowUpdate();
    EXPECT_TRUE(worlds.IsMainMenuShown());
    // The sample path's first view: 40 east of (64, 64), 20 up.
    EXPECT_NEAR(camera.GetLocalPosition().x, 104.0f, 1e-4f);
    EXPECT_NEAR(camera.GetLocalPosition().y, 64.0f, 1e-4f);
    EXPECT_NEAR(camera.GetLocalPosition().z, 20.0f, 1e-4f);
    EXPECT_TRUE(camera.GetFlags() & CCamera::kFlagHeld);
    // Held: the camera's own motion leaves the view alone.
    camera.Advance(1.0f);
    EXPECT_NEAR(camera.GetLocalPosition().x, 104.0f, 1e-4f);
    // Without a display there is no figure loader, so the model waits.
    EXPECT_FALSE(worlds.GetMenuScene().IsShown());
    camera.SetHeld(false);
    worlds.SetCamera(false);
}

TEST_F(ClientGraphicsTest, TheServersScreenSwitchEndsTheMainMenuScene) {
    // A game started from the menu, or joined, is shown by the server's
    // screen switch: from then on the zone draws and the camera is free.
    // The menu's own id and 0 (no change) keep the menu. (The battle screen
    // itself needs the interface's pictures; the world views stand for it.)
    campathwriter::WriteSampleCameraPaths(dir_.path().string());
    CCamera& camera = GetCamera();
    camera.SetHeld(false);
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ClientInit();
    worlds.SetCamera(true);
    CAppInterface app;
    app.Create(nullptr);
    ASSERT_TRUE(GetClientWorld().GetHooks().switchScreen);
    struct Case {
        int screen;
        bool menuStays;
    };
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}}) {
        worlds.QuitNetworkGame();
        worlds.GameFlowUpdate();
        ASSERT_TRUE(worlds.IsMainMenuShown()) << c.screen;
        ASSERT_TRUE(camera.GetFlags() & CCamera::kFlagHeld) << c.screen;
        GetClientWorld().GetHooks().switchScreen(c.screen);
        EXPECT_EQ(worlds.IsMainMenuShown(), c.menuStays) << c.screen;
        EXPECT_EQ((camera.GetFlags() & CCamera::kFlagHeld) != 0, c.menuStays) << c.screen;
        if (c.screen != 0) {
            EXPECT_EQ(app.GetManager().GetScreenCount(), 1u) << c.screen;
        }
    }
    // A hold the menu did not make (its path is missing) is left to its maker.
    fs::remove_all(dir_.path() / "camera");
    camera.SetHeld(true);
    worlds.QuitNetworkGame();
    worlds.GameFlowUpdate();
    ASSERT_TRUE(worlds.IsMainMenuShown());
    GetClientWorld().GetHooks().switchScreen(3);
    EXPECT_FALSE(worlds.IsMainMenuShown());
    EXPECT_TRUE(camera.GetFlags() & CCamera::kFlagHeld);
    // The camera view's id ends the menu's scene as well.
    worlds.QuitNetworkGame();
    worlds.GameFlowUpdate();
    ASSERT_TRUE(worlds.IsMainMenuShown());
    GetClientWorld().GetHooks().switchScreen(7);
    EXPECT_FALSE(worlds.IsMainMenuShown());
    // The end of the game's id builds the credits with their own movie.
    GetClientWorld().GetHooks().switchScreen(8);
    EXPECT_NE(dynamic_cast<CCreditsScreen*>(app.GetManager().GetTopScreen()), nullptr);
    app.Destroy();
    camera.SetHeld(false);
    worlds.SetCamera(false);
}

TEST_F(ClientGraphicsTest, AMissingMenuPathLeavesTheCameraAlone) {
    CCamera& camera = GetCamera();
    camera.SetHeld(false);
    camera.SetLocalPosition(Vector3{1.0f, 2.0f, 3.0f});
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ClientInit();
    worlds.SetCamera(true);
    worlds.QuitNetworkGame();
    worlds.GameFlowUpdate();
    EXPECT_TRUE(worlds.IsMainMenuShown());
    EXPECT_FLOAT_EQ(camera.GetLocalPosition().x, 1.0f);
    EXPECT_FALSE(camera.GetFlags() & CCamera::kFlagHeld);
    worlds.SetCamera(false);
}

} // namespace
