#include "app/app_interface.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "ui/battle_world_fake.h"
#include "ui/ingame/battle_screen.h"
#include "ui/mouse_cursor.h"
#include "ui/mouse_cursor_fakes.h"
#include "ui/screens/escape_menu_screen.h"
#include "writers/cursor_writer.h"

namespace {

// The program's cursor over a CPU screen with the sample shape pictures.
class AppInterfaceCursorTest : public testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<cursortest::FakeCursorHost>(64, 64, platform::FormatX888());
        for (int i = 0; i < writers::kCursorPictureCount; ++i)
            host_->pictures[std::string("cursor_") + writers::CursorShapeName(i) + ".mmp"] =
                writers::BuildCursorPicture(writers::CursorPixels(i, 32),
                                            std::uint32_t(writers::CursorFrameCount(i) * 32), 32u);
        ASSERT_EQ(CreateMouseCursors(host_.get(), false, nullptr, false, true), 1);
    }
    void TearDown() override { GetMouseCursor().Shutdown(); }

    std::unique_ptr<cursortest::FakeCursorHost> host_;
    CAppInterface app_;
};

TEST_F(AppInterfaceCursorTest, TheScreensShapesReachTheProgramsCursor) {
    IInterfaceShell& shell = app_;
    CMouseCursor& cursor = GetMouseCursor();
    ASSERT_EQ(cursor.GetCurrentIndex(), 0);
    struct Case {
        int shape, expected;
    };
    // Shapes the cursor has become current; one it does not have leaves the
    // last one standing.
    for (const Case& c :
         {Case{1, 1}, Case{15, 15}, Case{24, 24}, Case{25, 24}, Case{-1, 24}, Case{3, 3}, Case{0, 0}}) {
        shell.SetCursorShape(c.shape);
        EXPECT_EQ(cursor.GetCurrentIndex(), c.expected) << c.shape;
        EXPECT_EQ(cursor.GetShape(cursor.GetCurrentIndex()), cursor.GetShape(c.expected)) << c.shape;
    }
    // Once the shapes are let go nothing changes and nothing breaks.
    cursor.Shutdown();
    shell.SetCursorShape(1);
    EXPECT_NE(cursor.GetCurrentIndex(), 1);
}

TEST_F(AppInterfaceCursorTest, TheBattleScreensHoverShapeShowsOnTheCursor) {
    // The battle screen of the program's interface manager: with a hero
    // selected, the hover's shape (attack over an enemy, attack anywhere
    // with Ctrl, called shot with its key) becomes the cursor's.
    testsupport::TempDir dir;
    CInterface3D& ui = app_.GetManager();
    ui.Create(app_, 800, 600, dir.path().string());
    battletest::FakeBattleWorld world;
    battletest::FakeUnit hero;
    hero.position = {1, 1, 0};
    hero.x1 = 80, hero.x2 = 120, hero.y1 = 80, hero.y2 = 120;
    world.units[11] = hero;
    battletest::FakeUnit enemy = hero;
    enemy.position = {5, 5, 0};
    enemy.x1 = 280, enemy.x2 = 320;
    enemy.enemy = true;
    world.units[20] = enemy;
    world.records = {{11, false}};
    auto owned = std::make_unique<CBattleScreen>(&ui, world, nullptr);
    CBattleScreen* screen = owned.get();
    ui.SetScreen(std::move(owned));
    ui.NotifyHeroAdded(11);
    screen->SelectHero(0);
    ASSERT_EQ(screen->GetSelectedHeroes().size(), 1u);

    struct Case {
        bool ctrl;
        int x, y, shape;
    };
    for (const Case& c : {Case{false, 300, 100, CBattleScreen::kShapeAttack},
                          Case{false, 600, 400, CBattleScreen::kShapeNormal},
                          Case{true, 600, 400, CBattleScreen::kShapeAttack}}) {
        ui.ctrlDown = c.ctrl;
        screen->OnMouseMove(0, c.x, c.y);
        EXPECT_EQ(GetMouseCursor().GetCurrentIndex(), c.shape) << c.ctrl << " " << c.x << "," << c.y;
    }
    ui.ctrlDown = false;
    ui.CloseAllScreens();
    ui.Destroy();
}

TEST_F(AppInterfaceCursorTest, EscapeOnTheBattleScreenPushesTheEscapeMenu) {
    // The program's modal factory builds the escape menu; a name it
    // does not know gives nothing.
    // The interface runs over a quiet shell: the program's own asks the
    // game's worlds, which this test has not.
    class QuietShell : public IInterfaceShell {
    public:
        std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
        std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&,
                                                             const CTutorialRequest&) override {
            return nullptr;
        }
    } shell;
    testsupport::TempDir dir;
    CInterface3D ui;
    ui.Create(shell, 800, 600, dir.path().string());
    EXPECT_NE(dynamic_cast<CEscapeMenuScreen*>(CAppInterface::MakeModalScreen(ui, "escape menu").get()),
              nullptr);
    EXPECT_EQ(CAppInterface::MakeModalScreen(ui, "no such screen"), nullptr);
    battletest::FakeBattleWorld world;
    auto owned = std::make_unique<CBattleScreen>(&ui, world, nullptr);
    owned->SetModalFactory(CAppInterface::MakeModalScreen);
    ui.SetScreen(std::move(owned));
    ui.OnKeyDown(27, 1, 1);
    ui.Update();
    ASSERT_EQ(ui.GetScreenCount(), 2u);
    EXPECT_NE(dynamic_cast<CEscapeMenuScreen*>(ui.GetTopScreen()), nullptr);
    // Escape again closes it.
    ui.OnKeyDown(27, 1, 1);
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 1u);
    ui.CloseAllScreens();
    ui.Destroy();
}

} // namespace
