// The unit panel's figure on a recording device: drawn between the depth
// clears that keep it inside the panel's own rectangle, which moves with the
// slide, and the unit put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "services/settings.h"
#include "ui/ingame/unit_panel.h"
#include "ui/interface3d.h"
#include "unit_panel_fakes.h"

namespace {

using unitpaneltest::FakePanelWorld;
using unitpaneltest::SameFigure;
using unitpaneltest::StandingFigure;

class UnitPanelDeviceTest : public testdevice::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before the device is created on top of it.
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        // The tests dereference this device without asking again, so a null one must stop them
        // here.
        ASSERT_NE(device_.GetDirect3DDevice(), nullptr);
    }
    void TearDown() override {
        // The visualizator goes first, while what the base fixture set up is still there.
        device_.Destroy();
        DeviceFixture::TearDown();
    }

    CD3DVisualizator device_;
    CInterface3D ui_;
};

// Writes its mark into the log the recording device also writes to, so one list shows whether the
// figure came before or after a given clear. The log is held by reference and must outlive this
// world.
class DrawLoggingWorld : public FakePanelWorld {
public:
    explicit DrawLoggingWorld(std::vector<std::string>& log) : log_(log) {}
    void DrawFigure(std::int32_t key, CVisualizator* device) override {
        FakePanelWorld::DrawFigure(key, device);
        log_.push_back("figure");
    }

private:
    std::vector<std::string>& log_;
};

TEST_F(UnitPanelDeviceTest, TheFigureIsDrawnOnlyInsideThePanelsRectangle) {
    std::vector<std::string>& log = Rec(*device_.GetDirect3DDevice()).log;
    DrawLoggingWorld world(log);
    UnitPanelUnit unit;
    unit.visual = true;
    world.units[7] = unit;
    world.figures[7] = StandingFigure();
    CUnitInfoPanel panel(&ui_, world, UnitPanelHost{});
    panel.Init(0, false);
    panel.SetSelectedUnit(7, 2.0f, 1.0f, "Seven");
    struct Case {
        int offset;
        const char* rect;
    };
    // The slide offset moves the rectangle left by the same amount: 20 - 40 = -20 and 180 - 40 =
    // 140. The expected numbers are not clipped to the 160 x 120 device.
    for (const Case c : {Case{0, "(20,0)-(180,220)"}, Case{40, "(-20,0)-(140,220)"}}) {
        SCOPED_TRACE(c.offset);
        panel.GetSlide().offset = c.offset;
        Rec(*device_.GetDirect3DDevice()).ClearLog();
        panel.Draw3D(&device_);
        std::vector<std::string> calls;
        for (const std::string& line : log)
            if (line.rfind("clear", 0) == 0 || line == "figure")
                calls.push_back(line);
        // Depth is first set to 0 everywhere, then to 1 inside the rectangle, which leaves room
        // for the figure there alone. The last clear returns the whole buffer to 1 for what is
        // drawn next.
        EXPECT_EQ(calls, (std::vector<std::string>{"clear 2 0x00000000 0 0",
                                                   std::string("clear rects 2 0x00000000 1 0: ") + c.rect,
                                                   "figure", "clear 2 0x00000000 1 0"}));
        EXPECT_TRUE(SameFigure(world.figures[7], StandingFigure()));
    }
    // In the statistics mode nothing is cleared or drawn.
    panel.SetMode(2);
    // Without this the clears and the figure mark from the loop's last pass would still be in the
    // log and fail the check below.
    Rec(*device_.GetDirect3DDevice()).ClearLog();
    panel.Draw3D(&device_);
    for (const std::string& line : log)
        EXPECT_TRUE(line.rfind("clear", 0) != 0 && line != "figure") << line;
}

} // namespace
