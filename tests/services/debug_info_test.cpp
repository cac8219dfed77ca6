/*
 * Checks the debug panel's list of named values and the way its rectangle is worked out. A
 * requested rectangle in virtual units is scaled to display pixels by the host, limited in size
 * there and scaled back for the panel. Init supplies the host and so precedes the position tests;
 * the entries work without one.
 */
#include "services/debug_info.h"

#include <gtest/gtest.h>

#include "services/app_fakes.h"

namespace {

using testing::_;
using testing::NiceMock;
using testing::Return;

TEST(DebugInfo, SetReplacesAndEntriesStaySortedByName) {
    CDebugInfo info;
    info.Set("num verts", "10");
    info.Set("FPS", "60");
    info.Set("num verts", "12");
    info.Set("Last Event", "none");
    ASSERT_EQ(info.GetEntries().size(), 3u);
    EXPECT_EQ(info.GetEntries().at("num verts"), "12");
    std::vector<std::string> names;
    // The names were set in a different order, so this order comes from the container and not from
    // the calls.
    for (const auto& entry : info.GetEntries())
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"FPS", "Last Event", "num verts"}));
}

TEST(DebugInfo, RemovingAnAbsentNameDoesNothing) {
    CDebugInfo info;
    info.Set("FPS", "60");
    info.Remove("num trias");
    EXPECT_EQ(info.GetEntries().size(), 1u);
    info.Remove("FPS");
    EXPECT_TRUE(info.GetEntries().empty());
}

TEST(DebugInfo, InitPlacesThePanelAtItsDefault) {
    NiceMock<FakeInterfaceHost> host;
    CDebugInfo info;
    info.Init(&host);
    EXPECT_EQ(info.GetRequestedRect(), (ScreenRect{10, 10, 290, 290}));
    // Equal to the requested rectangle only because the fake host does not scale by default.
    EXPECT_EQ(info.GetScreenRect(), (ScreenRect{10, 10, 290, 290}));
}

TEST(DebugInfo, PositionIsHeldBetweenTheMinimumAndTheDisplaySize) {
    NiceMock<FakeInterfaceHost> host;
    // Display pixels are twice the virtual ones.
    ON_CALL(host, ScaleRectToScreen(_)).WillByDefault([](const ScreenRect& r) {
        return ScreenRect{r.left * 2, r.top * 2, r.right * 2, r.bottom * 2};
    });
    // Has to be the inverse of the scaling above, or the panel rectangle would not lead back to
    // the requested place.
    ON_CALL(host, ScaleRectToVirtual(_)).WillByDefault([](const ScreenRect& r) {
        return ScreenRect{r.left / 2, r.top / 2, r.right / 2, r.bottom / 2};
    });
    ON_CALL(host, GetDisplayWidth()).WillByDefault(Return(1600));
    ON_CALL(host, GetDisplayHeight()).WillByDefault(Return(1200));
    CDebugInfo info;
    info.Init(&host);

    // The second row scales to 20 x 4 pixels and grows to 100 x 15, giving 20 + 100 = 120 and 20 +
    // 15 = 35. The third scales to 1790 x 1390 and is cut to 1600 x 1200. The left top corner
    // stays put, so the right edge ends at 10 + 1600 = 1610, past the display.
    struct Case {
        ScreenRect requested;
        ScreenRect screen;
    } cases[] = {
        {{510, 10, 790, 290}, {1020, 20, 1580, 580}},
        {{10, 10, 20, 12}, {20, 20, 120, 35}},    // grown to 100 x 15
        {{5, 5, 900, 700}, {10, 10, 1610, 1210}}, // cut to the display size
    };
    for (const Case& c : cases) {
        info.SetPosition(c.requested);
        // The request is kept as given; the limits affect only the rectangles derived from it.
        EXPECT_EQ(info.GetRequestedRect(), c.requested);
        EXPECT_EQ(info.GetScreenRect(), c.screen);
        // Halving is whole-number division on both sides, so the odd edge 35 gives 17 in each.
        EXPECT_EQ(info.GetPanelRect(),
                  (ScreenRect{c.screen.left / 2, c.screen.top / 2, c.screen.right / 2, c.screen.bottom / 2}));
    }
}

} // namespace
