// The escape menu over a screen that records the results it gets: its
// buttons from "menus.reg", the standing model's animations (recorded), the
// sounds, the leave box and the later screens it asks its factory for.
#include "ui/screens/escape_menu_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/figure_manager.h"
#include "panel_fixture.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/hot_area.h"
#include "ui/menu_figure.h"
#include "ui/screens/message_box_screen.h"
#include "writers/reg_writer.h"
#include "writers/res_writer.h"

namespace {

constexpr int kEnter = 13;
constexpr int kEscape = 27;
// The position in this list is the button's index throughout the tests: 0 saves, 1 loads, 2
// resumes, 3 leaves and 4 opens the options.
const char* const kEscapeKeys[5] = {"SaveGame", "LoadGame", "ResumeGame", "ExitMM", "Options"};

// Button i lies over (300, 100 + 60i)-(500, 150 + 60i).
int ButtonY(int i) {
    // The middle of the button's height: button 2 spans 220 to 270, and 125 + 120 is 245.
    // Neighbouring buttons have 10 pixels between them.
    return 125 + 60 * i;
}

// Quits and log lines share one list. `network` is set before the menu is opened and decides
// whether save and load react.
class MenuShell : public paneltest::QuietShell {
public:
    bool IsNetworkGame() override { return network; }
    void QuitNetworkGame() override { calls.push_back("quit network game"); }
    void LogLine(const std::string& text) override { calls.push_back("log " + text); }
    bool network = false;
    std::vector<std::string> calls;
};

// Notes the animations by number, so the menu's choice can be checked without a real model.
class RecordingModel : public IMenuModel {
public:
    void PlayAnimation(int n) override { calls.push_back("animation " + std::to_string(n)); }
    void PlayIdle() override { calls.push_back("idle"); }
    std::vector<std::string> calls;
};

// Serves as the bottom screen, where it collects the results of popped screens, and also as the
// options screen when a test lets the factory build one.
class Below : public CInterfaceScreen {
public:
    explicit Below(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(code); }
    std::vector<int> answers;
};

class EscapeMenuTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        // Installed before a menu is opened, because opening one already plays a sound.
        InstallSoundManager(&sounds_);
        // The settings are shared by the whole program, so the old path is kept for TearDown. The
        // new one ends with a slash, like the folder of the packs written below.
        previousResources_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
        auto below = std::make_unique<Below>(&ui_);
        below_ = below.get();
        ui_.SetScreen(std::move(below));
    }
    void TearDown() override {
        // The screens close while sounds_ is still installed, since closing a menu plays a sound.
        // After that the pointer is withdrawn, because sounds_ goes away with this fixture.
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        GetSettings().resourcesPath = previousResources_;
        paneltest::PanelTest::TearDown();
    }
    // The menus' rectangles as the figure manager reads them at start; the
    // escape menu's rows but `missing`.
    void LoadRects(const std::string& missing = std::string()) {
        regwriter::RegFileWriter reg;
        for (const char* key : {"NewGame", "LoadGame", "ExitGame", "Options", "Credits", "Multiplayer"})
            reg.AddIntArray("MainMenu", key, {0, 0, 10, 10});
        // Leaving one row out drops that button alone; the rows of the others keep the rectangles
        // of their own index.
        for (int i = 0; i < 5; ++i)
            if (missing != kEscapeKeys[i])
                reg.AddIntArray("EscMenu", kEscapeKeys[i], {300, 100 + 60 * i, 500, 150 + 60 * i});
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", reg.Build());
        menus.WriteFile((dir_.path() / "menus.res").string());
        reswriter::ResPackWriter().WriteFile((dir_.path() / "figures.res").string());
        // The manager lives only until the end of this helper, yet menus opened later use the
        // rectangles it read. LoadRects therefore has to come before OpenMenu.
        CFigureManager figures;
        ASSERT_NO_THROW(figures.Create(nullptr));
    }
    // Opens the menu with a factory that notes each name it is asked for. It builds a screen only
    // for the options, and only when buildOptions is set; otherwise it returns null, which the
    // menu answers with a log line.
    CEscapeMenuScreen* OpenMenu() {
        auto menu = std::make_unique<CEscapeMenuScreen>(
            &ui_,
            [this](CInterface3D& owner, const std::string& name) -> std::unique_ptr<CInterfaceScreen> {
                asked.push_back(name);
                if (name == CEscapeMenuScreen::kOptionsScreen && buildOptions)
                    return std::make_unique<Below>(&owner);
                return nullptr;
            },
            &model_);
        CEscapeMenuScreen* raw = menu.get();
        ui_.PushScreen(std::move(menu), true, true);
        return raw;
    }
    void Move(int x, int y) { ui_.OnMouseMove(0, x, y); }
    // Press, release and one update, so that a screen the click opens or closes has taken effect
    // when this returns.
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
        ui_.Update();
    }
    // Like Click, ends with an update, so that a pop caused by the key is done before the test
    // looks at the stack.
    void Key(int key) {
        ui_.OnKeyDown(key, 1, 0);
        ui_.OnKeyUp(key, 1, 0);
        ui_.Update();
    }
    // Builds a new list from the recorded requests on each call, in their order, leaving out those
    // that are not plays. The requests are not cleared between menus, so tests remember the
    // earlier size and look at what came after it.
    std::vector<std::string> Sounds() {
        std::vector<std::string> names;
        for (const auto& r : sounds_.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlay)
                names.push_back(r.name);
        return names;
    }

    MenuShell shell_;
    RecordingModel model_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    Below* below_ = nullptr;
    std::vector<std::string> asked;
    bool buildOptions = false;
    std::string previousResources_;
};

TEST_F(EscapeMenuTest, OpensOverTheScreenAndEscapeClosesIt) {
    LoadRects();
    CEscapeMenuScreen* menu = OpenMenu();
    EXPECT_EQ(ui_.GetScreenCount(), 2u);
    // Opening plays animation 1 and closing plays animation 0; the two frame whatever the buttons
    // play in between.
    EXPECT_EQ(model_.calls, std::vector<std::string>{"animation 1"});
    EXPECT_EQ(Sounds(), std::vector<std::string>{"buttons\\menu\\shift.wav"});
    EXPECT_EQ(menu->bounds.right, 800);
    EXPECT_EQ(menu->bounds.bottom, 600);
    ASSERT_EQ(menu->GetHotAreaCount(), 5u);
    // The areas follow the buttons, whatever order the file keeps its rows in.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menu->GetHotArea(i)->GetBound().top, 100 + 60 * i) << i;
        EXPECT_EQ(menu->HotAreaAt(400, ButtonY(i)), i) << i;
    }
    // Left of the buttons, which begin at x = 300, there is no area and the answer is -1.
    EXPECT_EQ(menu->HotAreaAt(100, 100), -1);
    Key(kEscape);
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
    // Escape hands the result 0 to the screen below.
    EXPECT_EQ(below_->answers, std::vector<int>{0});
    EXPECT_EQ(model_.calls, (std::vector<std::string>{"animation 1", "animation 0"}));
    EXPECT_EQ(Sounds().back(), "buttons\\menu\\ok.wav");
}

TEST_F(EscapeMenuTest, HoverPlaysOneSoundAndAnimationPerChange) {
    LoadRects();
    struct Case {
        bool network;
        // Points visited: a button index, or -1 for none.
        std::vector<int> path;
        std::vector<std::string> animations;
        int stones;
    };
    // The animation numbers do not follow the button order: buttons 0 to 4 play 2, 3, 5, 6 and 4.
    // In the first path the repeated 0, 2 and -1 add nothing, which leaves five animations with
    // five stone sounds and one idle.
    const Case cases[] = {
        // Within one button nothing restarts; leaving every button idles once.
        {false,
         {0, 0, 1, 2, 2, 3, 4, -1, -1},
         {"animation 2", "animation 3", "animation 5", "animation 6", "animation 4", "idle"},
         5},
        // In a network game save and load stay still, and do not count as hovered.
        {true, {0, 1, 2, 1, 0, -1}, {"animation 5", "idle"}, 1},
        {true, {0, -1}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        shell_.network = c.network;
        CEscapeMenuScreen* menu = OpenMenu();
        // Drops the opening's "animation 1". The sounds can't be dropped the same way, so their
        // number is noted and counting starts from there.
        model_.calls.clear();
        const std::size_t before = Sounds().size();
        // Button points lie at x = 400, inside the columns from 300 to 500; (700, 50) lies outside
        // them.
        for (int b : c.path)
            Move(b < 0 ? 700 : 400, b < 0 ? 50 : ButtonY(b));
        // In the network path, moving from button 2 back to 1 idles the model, as if the pointer
        // had left the buttons, and the remaining points add nothing.
        EXPECT_EQ(model_.calls, c.animations);
        std::size_t stones = 0;
        for (std::size_t i = before; i < Sounds().size(); ++i)
            stones += Sounds()[i] == "buttons\\menu\\stone.wav" ? 1 : 0;
        EXPECT_EQ(stones, std::size_t(c.stones));
        EXPECT_EQ(menu->GetHoveredButton(), -1);
        Key(kEscape);
        ASSERT_EQ(ui_.GetScreenCount(), 1u);
    }
}

TEST_F(EscapeMenuTest, ButtonsOpenTheirScreensOrSayTheyAreNotThereYet) {
    LoadRects();
    struct Case {
        bool network;
        int button;
        std::vector<std::string> asked;
        std::vector<std::string> calls;
    };
    // The factory returns null here, so the menu logs the name it asked for and stays open. In a
    // network game save and load don't even ask.
    const Case cases[] = {
        {false, 0, {"save game"}, {"log save game: not there yet."}},
        {false, 1, {"load game"}, {"log load game: not there yet."}},
        {false, 4, {"options"}, {"log options: not there yet."}},
        // In a network game save and load only click.
        {true, 0, {}, {}},
        {true, 1, {}, {}},
        {true, 4, {"options"}, {"log options: not there yet."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.network ? " network" : ""));
        shell_.network = c.network;
        asked.clear();
        shell_.calls.clear();
        OpenMenu();
        const std::size_t before = Sounds().size();
        Click(400, ButtonY(c.button));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(shell_.calls, c.calls);
        // One sound per click, whether the button opens something or, as save and load in a
        // network game, does nothing else.
        ASSERT_EQ(Sounds().size(), before + 1);
        EXPECT_EQ(Sounds().back(), "buttons\\menu\\ok.wav");
        EXPECT_EQ(ui_.GetScreenCount(), 2u);
        Key(kEscape);
    }
    // A click beside the buttons plays nothing.
    OpenMenu();
    const std::size_t before = Sounds().size();
    Click(700, 50);
    EXPECT_EQ(Sounds().size(), before);
    EXPECT_EQ(ui_.GetScreenCount(), 2u);
    // Resume closes the menu.
    Click(400, ButtonY(2));
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
}

TEST_F(EscapeMenuTest, ResultsOfTheScreensAboveCloseTheMenuOrLeaveIt) {
    LoadRects();
    struct Case {
        int code;
        bool closes;
        bool quits;
    };
    // 0x10001 is the leave box's command id, 0x10000, plus 1: it quits the network game but does
    // not itself close the menu. The next three codes close the menu without quitting, and 0x10002
    // and 0 change nothing.
    const Case cases[] = {{0x10001, false, true},  {0x100001, true, false}, {0x100002, true, false},
                          {0x110001, true, false}, {0x10002, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        shell_.calls.clear();
        below_->answers.clear();
        CEscapeMenuScreen* menu = OpenMenu();
        // The code is given to the menu directly, as if a screen above had been popped with it, so
        // no such screen has to be built.
        menu->OnCommand(c.code);
        ui_.Update();
        EXPECT_EQ(ui_.GetScreenCount(), c.closes ? 1u : 2u);
        EXPECT_EQ(shell_.calls,
                  c.quits ? std::vector<std::string>{"quit network game"} : std::vector<std::string>{});
        // Escape is sent only if the menu is still open, so each round starts with the bottom
        // screen alone.
        if (ui_.GetScreenCount() == 2u)
            Key(kEscape);
    }
    // The options screen's OK closes both.
    buildOptions = true;
    OpenMenu();
    Click(400, ButtonY(4));
    ASSERT_EQ(ui_.GetScreenCount(), 3u);
    ui_.RequestPop(CEscapeMenuScreen::kOptionsOk);
    // Two updates: the first pops the options screen with its result, and the second leaves room
    // for the pop the menu then asks for itself.
    ui_.Update();
    ui_.Update();
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
}

TEST_F(EscapeMenuTest, LeaveAsksFirstAndOnlyOkLeaves) {
    LoadRects();
    shell_.texts = {{"quit", "Leave?"}, {"quit_msg", "Back to the main menu."}};
    OpenMenu();
    Click(400, ButtonY(3));
    ASSERT_EQ(ui_.GetScreenCount(), 3u);
    // The cast gives null if the top screen is of another type, and the check after it stops the
    // test before the pointer is used.
    auto* box = dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), 0x10000u);
    EXPECT_EQ(box->GetFlags(), 3u);
    EXPECT_EQ(box->GetTitle(), "Leave?");
    EXPECT_EQ(box->GetBody(), "Back to the main menu.");
    // Cancel leaves the menu open.
    Key(kEscape);
    // Back to the bottom screen and the menu: Escape took away the box alone, and the shell was
    // not told to quit.
    EXPECT_EQ(ui_.GetScreenCount(), 2u);
    EXPECT_TRUE(shell_.calls.empty());
    Click(400, ButtonY(3));
    Key(kEnter);
    EXPECT_EQ(shell_.calls, std::vector<std::string>{"quit network game"});
}

TEST_F(EscapeMenuTest, AButtonMissingFromTheRegistryHasNoAreaAndTheOthersKeepTheirIndexes) {
    LoadRects("ResumeGame");
    CEscapeMenuScreen* menu = OpenMenu();
    // The missing button still takes up its place among the five areas but is hit nowhere. That
    // keeps index 3 on the leave button; closing the gap would shift it to 2.
    ASSERT_EQ(menu->GetHotAreaCount(), 5u);
    EXPECT_EQ(menu->HotAreaAt(400, ButtonY(2)), -1);
    EXPECT_EQ(menu->HotAreaAt(400, ButtonY(3)), 3);
    // A click where the button would be finds no area, so the menu does not close as it would with
    // the row present.
    Click(400, ButtonY(2));
    EXPECT_EQ(ui_.GetScreenCount(), 2u);
    // The leave box still opens, and Escape still closes the menu.
    Click(400, ButtonY(3));
    EXPECT_EQ(ui_.GetScreenCount(), 3u);
    // The first Escape closes the leave box and the second the menu, taking the count from 3 to 2
    // to 1.
    Key(kEscape);
    Key(kEscape);
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
}

} // namespace
