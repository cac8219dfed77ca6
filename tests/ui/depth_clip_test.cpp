// Drawing clipped to rectangles through the z-buffer: the order of the
// clears around the draw, the flags with and without a stencil buffer, and
// the rectangles handed to the device in display pixels; and the battle
// screen's depth clear between the world and its HUD.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "services/settings.h"
#include "ui/battle_world_fake.h"
#include "ui/depth_clip.h"
#include "ui/ingame/battle_screen.h"
#include "ui/interface3d.h"

namespace {

class DepthClipTest : public testdevice::DeviceFixture {
protected:
    void Start() {
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        ASSERT_NE(device_.GetDirect3DDevice(), nullptr);
    }
    void TearDown() override {
        device_.Destroy();
        DeviceFixture::TearDown();
    }
    // The device's calls from the first clear on.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const std::string& line : Rec(*device_.GetDirect3DDevice()).log)
            if (line.rfind("clear", 0) == 0 || line == "draw")
                calls.push_back(line);
        return calls;
    }

    CD3DVisualizator device_;
    CInterface3D ui_;
};

TEST_F(DepthClipTest, ClearsNearestThenFarthestInsideThenDrawsThenFarthestEverywhere) {
    Start();
    Rec(*device_.GetDirect3DDevice()).ClearLog();
    const platform::PixelRect rects[] = {{290, 100, 510, 500}, {272, 190, 290, 260}};
    DrawDepthClipped(&device_, &ui_, rects, 2,
                     [&] { Rec(*device_.GetDirect3DDevice()).log.push_back("draw"); });
    const std::vector<std::string> expected = {
        "clear 2 0x00000000 0 0",
        "clear rects 2 0x00000000 1 0: (290,100)-(510,500) (272,190)-(290,260)",
        "draw",
        "clear 2 0x00000000 1 0",
    };
    EXPECT_EQ(Calls(), expected);

    // With a stencil buffer the stencil is cleared with the depth.
    auto withStencil = Open(24, 8);
    Rec(*withStencil).ClearLog();
    withStencil->ClearDepth(0.0f);
    withStencil->ClearDepth(1.0f, rects, 1);
    EXPECT_EQ(Rec(*withStencil).log,
              (std::vector<std::string>{"clear 6 0x00000000 0 0",
                                        "clear rects 6 0x00000000 1 0: (290,100)-(510,500)"}));
}

TEST_F(DepthClipTest, NoRectanglesHideTheDrawAndNoDeviceDrawsUnclipped) {
    Start();
    Rec(*device_.GetDirect3DDevice()).ClearLog();
    DrawDepthClipped(&device_, &ui_, nullptr, 0,
                     [&] { Rec(*device_.GetDirect3DDevice()).log.push_back("draw"); });
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"clear 2 0x00000000 0 0", "draw", "clear 2 0x00000000 1 0"}));

    int drawn = 0;
    DrawDepthClipped(nullptr, &ui_, nullptr, 0, [&] { ++drawn; });
    EXPECT_EQ(drawn, 1);
}

// The battle screen draws the world, then its HUD over it: the depth the
// world left is cleared between the two, so no HUD figure hides behind it.
class WorldOnDevice : public battletest::FakeBattleWorld {
public:
    explicit WorldOnDevice(std::function<void()> draw) : draw_(std::move(draw)) {}
    void DrawWorld() override { draw_(); }

private:
    std::function<void()> draw_;
};

TEST_F(DepthClipTest, TheBattleScreenClearsTheDepthBetweenTheWorldAndItsHud) {
    Start();
    WorldOnDevice world([&] { Rec(*device_.GetDirect3DDevice()).log.push_back("draw"); });
    CBattleScreen screen(&ui_, world, nullptr);
    Rec(*device_.GetDirect3DDevice()).ClearLog();
    screen.Draw3D(&device_);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"draw", "clear 2 0x00000000 1 0"}));
}

} // namespace
