// The select-and-order handler against a recording order world: clicks
// select units in click order (twice when clicked twice), a ground click
// sends every selected unit still in the world its own move order, Ctrl with
// a click on a unit sends target orders, a right click clears the selection
// and the world's marks, Ctrl shows the attack cursor and Space pauses.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "ui/select_order_handler.h"
#include "ui/stand_in_screens.h"
#include "world_handler_fakes.h"

namespace {

using namespace handlertest;

class SelectOrderHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "config");
        ui.Create(shell, 800, 600, dir.path().string() + "/");
        world.units[{10, 10}] = 7;
        world.units[{20, 20}] = 8;
        world.units[{30, 30}] = 9;
    }
    void Click(int x, int y) {
        handler.handled = false;
        handler.OnLButtonDown(0, x, y);
        // The screen's children still get the click.
        EXPECT_FALSE(handler.handled);
    }

    testsupport::TempDir dir;
    HandlerShell shell;
    // The screens' handlers use these until the manager closes its screens.
    RecordingOrderWorld world;
    RecordingCamera camera;
    CInterface3D ui;
    CSelectOrderHandler handler{&ui, &world};
};

TEST_F(SelectOrderHandlerTest, ClicksSelectAndAGroundClickSendsOneMoveOrderPerSelectedUnit) {
    Click(10, 10);
    Click(20, 20);
    Click(10, 10);
    EXPECT_EQ(handler.GetSelection(), (std::vector<std::int32_t>{7, 8, 7}));
    Click(400, 300);
    EXPECT_EQ(world.log, (Log{"select 7", "select 8", "select 7", "move 7 to 400,300 flag 0",
                              "move 8 to 400,300 flag 0", "move 7 to 400,300 flag 0"}));
}

TEST_F(SelectOrderHandlerTest, AUnitThatLeftTheWorldIsSkippedAndStaysSelected) {
    Click(10, 10);
    Click(20, 20);
    world.departed = {7};
    world.log.clear();
    Click(100, 50);
    EXPECT_EQ(world.log, (Log{"move 8 to 100,50 flag 0"}));
    EXPECT_EQ(handler.GetSelection(), (std::vector<std::int32_t>{7, 8}));
}

TEST_F(SelectOrderHandlerTest, CtrlClicksOrderAgainstAUnitAndDoNothingOnTheGround) {
    Click(10, 10);
    Click(20, 20);
    world.log.clear();
    ui.ctrlDown = true;
    Click(500, 500);
    EXPECT_TRUE(world.log.empty());
    EXPECT_EQ(handler.GetSelection(), (std::vector<std::int32_t>{7, 8}));
    Click(30, 30);
    EXPECT_EQ(world.log, (Log{"target 7 at 9 kind 6 flag 0", "target 8 at 9 kind 6 flag 0"}));
    // A Ctrl click does not select.
    EXPECT_EQ(handler.GetSelection(), (std::vector<std::int32_t>{7, 8}));
}

TEST_F(SelectOrderHandlerTest, ARightClickClearsTheSelectionAndEveryMarkInTheWorld) {
    Click(10, 10);
    world.log.clear();
    handler.OnRButtonDown(0, 0, 0);
    EXPECT_TRUE(handler.GetSelection().empty());
    EXPECT_EQ(world.log, (Log{"deselect all"}));
    // Even with nothing selected here, marks made elsewhere are cleared.
    handler.OnRButtonDblClk(0, 0, 0);
    EXPECT_EQ(world.log, (Log{"deselect all", "deselect all"}));
    Click(400, 300);
    EXPECT_EQ(world.log.size(), 2u) << "no orders without a selection";
}

TEST_F(SelectOrderHandlerTest, CtrlShowsTheAttackCursorAndSpaceTogglesThePause) {
    handler.OnKeyDown(CSelectOrderHandler::kControlKey, 1, 0x1D);
    EXPECT_EQ(shell.cursor, CSelectOrderHandler::kCursorAttack);
    handler.OnKeyUp(CSelectOrderHandler::kControlKey, 1, 0x1D);
    EXPECT_EQ(shell.cursor, CSelectOrderHandler::kCursorDefault);
    handler.OnKeyDown(CSelectOrderHandler::kSpaceKey, 1, 0x39);
    EXPECT_TRUE(shell.paused);
    // Each repeat toggles again.
    handler.OnKeyDown(CSelectOrderHandler::kSpaceKey, 2, 0x39);
    EXPECT_FALSE(shell.paused);
    handler.OnKeyUp(CSelectOrderHandler::kSpaceKey, 1, 0x39);
    handler.OnKeyDown('A', 1, 0x1E);
    EXPECT_FALSE(shell.paused);
    EXPECT_EQ(shell.shapes, (std::vector<int>{1, 0}));
    EXPECT_FALSE(handler.handled);
}

TEST_F(SelectOrderHandlerTest, TheWorldViewStandInsTakeTheHandlersOfTheirRealScreens) {
    for (int id = 0; id < CInterface3D::kScreenIdCount; ++id) {
        SCOPED_TRACE(id);
        ui.SetScreen(std::make_unique<CWorldViewScreen>(&ui, id, nullptr, &camera, &world));
        const std::size_t expected = id == 7 ? 3u : (id == 1 || id == 3) ? 2u : 0u;
        EXPECT_EQ(ui.GetTopScreen()->GetHandlerCount(), expected);
    }
    // The camera view: the empty handler, then select-and-order, then the
    // camera. A right click clears the selection and goes on to start the
    // camera's drag; the wheel reaches the camera.
    ui.SetScreen(std::make_unique<CWorldViewScreen>(&ui, 7, nullptr, &camera, &world));
    world.log.clear();
    ui.OnLButtonDown(0, 10, 10);
    ui.OnLButtonDown(0, 400, 300);
    ui.OnRButtonDown(0, 400, 300);
    EXPECT_EQ(world.log, (Log{"select 7", "move 7 to 400,300 flag 0", "deselect all"}));
    EXPECT_TRUE(shell.frozen);
    ui.OnRButtonUp(0, 400, 300);
    EXPECT_FALSE(shell.frozen);
    ui.OnMouseWheel(0, 120, 400, 300);
    EXPECT_EQ(camera.zoomBy.size(), 1u);
}

} // namespace
