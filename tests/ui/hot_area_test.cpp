/*
 * Checks how hot areas answer hit tests, how a tooltip goes from waiting to shown and back to
 * idle, and how an interface element keeps its areas and panels. The tooltip tests work in frames
 * of 0.25 seconds: Frame sets the cursor, updates the interface and runs the element's tooltip
 * pass, and the state is read after it. The wait comes from toolTipTime in the settings, so a test
 * that needs another wait sets it before running its frames.
 */
#include <gtest/gtest.h>

#include <string>

#include "panel_fixture.h"
#include "services/key_bindings.h"
#include "services/settings.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface_element.h"

namespace {

using paneltest::PanelTest;

// Runs during static initialisation, because the environment has to be registered before the tests
// start; googletest takes ownership of the object.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

TEST(HotAreaTest, RectanglesAndPolygons) {
    struct Case {
        int x, y;
        bool clockwise;
        bool otherOrder;
    };
    // Corners (0,0), (10,0), (0,10) run clockwise on the screen.
    CHotArea clockwise(nullptr);
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {0, 10}})
        clockwise.AddPoint(x, y);
    CHotArea other(nullptr);
    for (auto [x, y] : {std::pair{0, 0}, {0, 10}, {10, 0}})
        other.AddPoint(x, y);
    // otherOrder is false throughout: the same triangle with its corners listed the other way
    // round is hit at none of these points. The slanted edge is x + y = 10, so (5,4) is inside and
    // (8,8) outside; a point on the left edge, (0,5), counts as a hit, while the corner (10,0)
    // does not.
    const Case cases[] = {{2, 2, true, false}, {0, 5, true, false},   {8, 8, false, false},
                          {5, 4, true, false}, {-1, 0, false, false}, {10, 0, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(clockwise.HitTest(c.x, c.y), c.clockwise) << c.x << "," << c.y;
        EXPECT_EQ(other.HitTest(c.x, c.y), c.otherOrder) << c.x << "," << c.y;
    }
    EXPECT_EQ(clockwise.GetBound().right, 10);
    EXPECT_FALSE(clockwise.IsRect());

    // Two points enclose nothing, so the area stays disabled until the third is added.
    CHotArea two(nullptr);
    two.AddPoint(0, 0);
    two.AddPoint(10, 10);
    EXPECT_FALSE(two.IsEnabled());
    EXPECT_FALSE(two.HitTest(5, 5));
    two.AddPoint(0, 10);
    EXPECT_TRUE(two.IsEnabled());
    EXPECT_TRUE(two.HitTest(1, 5));

    CHotArea rect(nullptr);
    EXPECT_FALSE(rect.HitTest(0, 0));
    rect.SetRect(10, 20, 30, 40);
    EXPECT_TRUE(rect.IsRect());
    EXPECT_TRUE(rect.HitTest(10, 20));
    EXPECT_TRUE(rect.HitTest(29, 39));
    EXPECT_FALSE(rect.HitTest(30, 25)); // right edge
    EXPECT_FALSE(rect.HitTest(15, 40)); // bottom edge
    // The offset shifts the hit region: 10 + 100 makes x = 110 the new left edge, and the old one
    // no longer hits.
    rect.offsetX = 100;
    EXPECT_TRUE(rect.HitTest(110, 20));
    EXPECT_FALSE(rect.HitTest(10, 20));
}

class TooltipTest : public PanelTest {
protected:
    void SetUp() override {
        Open(800, 600, &fmt_);
        GetSettings().toolTipTime = 0.5f;
        ui_.SetFrameSeconds(0.25f);
    }
    void TearDown() override {
        // Tests change this setting through GetSettings, which outlives the fixture, so it is put
        // back for whatever runs next.
        GetSettings().toolTipTime = 0.5f;
        PanelTest::TearDown();
    }
    // One frame of the element's tooltip pass with the mouse at a virtual point.
    void Frame(CInterfaceElement& e, int x, int y) {
        shell_.cursorX = x; // 800 x 600: virtual = display
        shell_.cursorY = y;
        ui_.Update();
        e.DrawTooltips();
    }
    platform::SurfacePixelFormat fmt_ = platform::FormatX888();
};

TEST_F(TooltipTest, WaitsThenShowsAndGoesWhenTheMouseLeaves) {
    CInterfaceElement e(&ui_);
    CHotArea* area = e.NewHotArea();
    area->SetRect(100, 100, 200, 150);
    area->SetTipText("Header\n  second line  ", 1, 0);
    CTooltip* tip = area->GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetLines(), (std::vector<std::string>{"Header", "second line"}));
    EXPECT_GT(tip->GetWidth(), 12);
    EXPECT_EQ(tip->GetHeight(), 2 * tip->GetLineHeight() + 8);

    Frame(e, 150, 120); // waited 0.25
    EXPECT_EQ(tip->state, CTooltip::kWaiting);
    Frame(e, 150, 120); // waited 0.5
    EXPECT_EQ(tip->state, CTooltip::kWaiting);
    EXPECT_FALSE(area->IsTipShown());
    // The panel is made only when the tip opens, so a waiting tip has no surface yet.
    EXPECT_EQ(tip->GetSurfaceCount(), 0u);
    Frame(e, 150, 120); // the wait is over: opens
    EXPECT_EQ(tip->state, CTooltip::kAppearing);
    ASSERT_EQ(tip->GetSurfaceCount(), 1u);
    const CI3DSurface* panel = tip->GetSurface(0);
    // Placed 24 pixels right of and below the mouse.
    EXPECT_EQ(panel->GetRect().left, 150 + 24);
    EXPECT_EQ(panel->GetRect().top, 120 + 24);
    Frame(e, 150, 120);
    EXPECT_EQ(tip->state, CTooltip::kShown);
    EXPECT_TRUE(area->IsTipShown());
    // Drawn: framed in the highlight colour over the background colour.
    FillBack(0xFF000000);
    Frame(e, 150, 120);
    EXPECT_EQ(BackPixel(panel->GetRect().left, panel->GetRect().top), 0xFFB331u);
    // right and bottom are exclusive, so right - 1 is the last column; right - 2 is already
    // background, which makes the frame one pixel wide.
    EXPECT_EQ(BackPixel(panel->GetRect().right - 2, panel->GetRect().bottom - 2), 0x2B1C00u);

    Frame(e, 10, 10); // leaves: gone at once
    EXPECT_EQ(tip->state, CTooltip::kIdle);
    EXPECT_EQ(tip->GetSurfaceCount(), 0u);
}

TEST_F(TooltipTest, ZeroTimeEmptyTextAndMissingTexts) {
    CInterfaceElement e(&ui_);
    CHotArea* area = e.NewHotArea();
    area->SetRect(0, 0, 100, 100);
    GetSettings().toolTipTime = 0.0f;
    area->SetTipText("text", 1, 0);
    // Ten frames are 2.5 seconds; a time of 0 turns the tooltip off rather than opening it at
    // once.
    for (int i = 0; i < 10; ++i)
        Frame(e, 50, 50);
    EXPECT_EQ(area->GetTooltip()->state, CTooltip::kIdle);
    EXPECT_EQ(area->GetTooltip()->GetSurfaceCount(), 0u);

    GetSettings().toolTipTime = 0.25f;
    area->SetTip(0, 1, 0); // never shows
    for (int i = 0; i < 10; ++i)
        Frame(e, 50, 50);
    EXPECT_FALSE(area->IsTipShown());

    shell_.texts["tip 7"] = "Seven";
    area->SetTip(7, 1, 0);
    EXPECT_EQ(area->GetTooltip()->GetLines(), (std::vector<std::string>{"Seven"}));
    // With no text under the key, the key itself becomes the tip.
    area->SetTip(12, 1, 0);
    EXPECT_EQ(area->GetTooltip()->GetLines(), (std::vector<std::string>{"tip 12"}));
    area->SetTipLines("new\nlines");
    EXPECT_EQ(area->GetTooltip()->GetLines(), (std::vector<std::string>{"new", "lines"}));
}

TEST_F(TooltipTest, NearTheBottomRightCornerTheTipOpensAboveAndLeftInsideTheScreen) {
    GetSettings().toolTipTime = 0.1f;
    CInterfaceElement e(&ui_);
    CHotArea* area = e.NewHotArea();
    area->SetRect(0, 0, 800, 600);
    area->SetTipText("a rather long tooltip line", 1, 0);
    for (int i = 0; i < 3; ++i)
        Frame(e, 790, 590);
    CTooltip* tip = area->GetTooltip();
    ASSERT_EQ(tip->GetSurfaceCount(), 1u);
    const platform::PixelRect r = tip->GetSurface(0)->GetRect();
    // 790 + 24 leaves no room to the right, so the panel is pushed back until it ends at 800; its
    // bottom sits at the mouse's y of 590.
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 590);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
}

TEST_F(TooltipTest, BoundKeyFollowsTheFirstLine) {
    GetSettings().toolTipTime = 0.1f;
    ParseKeyBindings("H tutorial_script\n");
    CInterfaceElement e(&ui_);
    CHotArea* area = e.NewHotArea();
    area->SetRect(0, 0, 100, 100);
    area->SetTipText("Hi", 1, 59);
    for (int i = 0; i < 3; ++i)
        Frame(e, 10, 10);
    CTooltip* tip = area->GetTooltip();
    ASSERT_NE(tip->state, CTooltip::kWaiting);
    const char* key = GetKeyName(59);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(tip->FirstLineText(), std::string("Hi  ( ") + key + " )");
    int w = 0, h = 0;
    ui_.MeasureText(tip->FirstLineText(), 0, w, h);
    // The key width is the measured first line plus 12, and the panel must be at least that wide
    // for the key text to fit.
    EXPECT_EQ(tip->GetKeyWidth(), w + 12);
    EXPECT_GE(tip->GetSurface(0)->GetRect().right - tip->GetSurface(0)->GetRect().left, w + 12);
}

TEST_F(TooltipTest, ElementHotAreasBoundsAndPanelsOnShow) {
    CInterfaceElement e(&ui_);
    EXPECT_EQ(e.IsVisible(), 1);
    EXPECT_TRUE(e.GetPictures().empty());
    EXPECT_EQ(e.AddSprite("missing"), nullptr); // no figure manager: nothing
    EXPECT_TRUE(e.GetSprites().empty());
    EXPECT_STREQ(e.GetClassName(), "Sorry, no other way.");
    EXPECT_EQ(e.GetClassCode(), 69);

    e.NewHotArea()->SetRect(0, 0, 100, 100);
    e.NewHotArea()->SetRect(50, 50, 150, 150);
    EXPECT_EQ(e.HotAreaAt(60, 60), 0);
    EXPECT_EQ(e.HotAreaAt(120, 120), 1);
    EXPECT_EQ(e.HotAreaAt(200, 200), -1);
    // The second area moves down to index 0, so an index kept from before a removal no longer
    // names the same area.
    e.RemoveHotAreaAt(0);
    e.RemoveHotAreaAt(5); // out of range: nothing
    EXPECT_EQ(e.HotAreaAt(60, 60), 0);

    e.bounds = platform::PixelRect{10, 10, 20, 20};
    EXPECT_TRUE(e.ContainsPoint(10, 10));
    EXPECT_FALSE(e.ContainsPoint(20, 15));
    EXPECT_FALSE(e.ContainsPoint(15, 20));

    CI3DSurface* shown = e.AddSurface(std::make_unique<CI3DSurface>(&ui_, 0, 0, 10, 10, 0, false));
    CI3DSurface* hidden = e.AddSurface(std::make_unique<CI3DSurface>(&ui_, 0, 0, 10, 10, 0, false));
    hidden->Show(false, false);
    e.Show(false);
    EXPECT_TRUE(shown->IsStored());
    EXPECT_TRUE(hidden->IsStored());
    e.Show(true);
    EXPECT_FALSE(shown->IsStored());
    // Showing the element restores the panel that was visible in its own right; the one hidden
    // beforehand stays stored.
    EXPECT_TRUE(hidden->IsStored());
    EXPECT_EQ(hidden->flags & CI3DSurface::kVisible, 0);
}

} // namespace
