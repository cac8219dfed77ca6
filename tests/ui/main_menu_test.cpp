// The main menu against a recording scene (worlds, flow, sound) and menu
// object: its start and end, each button, the quit box and the sub-screens'
// results, hovering, rain and lightning over the shared timer, and the
// version text on the panel.
#include "ui/screens/main_menu_screen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/random.h"
#include "models/figure_manager.h"
#include "panel_fixture.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/i3d_surface.h"
#include "ui/screens/message_box_screen.h"
#include "writers/reg_writer.h"
#include "writers/res_writer.h"

namespace {

constexpr int kEscape = 27;
// The order is that of the button numbers: index 2, ExitGame, is the area that ButtonY(2) hits.
const char* const kMainKeys[6] = {"NewGame", "LoadGame", "ExitGame", "Options", "Credits", "Multiplayer"};

// Button i lies over (300, 100 + 60i)-(500, 150 + 60i).
int ButtonY(int i) {
    // The middle of a button 50 pixels high: button 2 spans 220 to 270 and gives 245. The 10
    // pixels between two buttons belong to neither.
    return 125 + 60 * i;
}

// Stands for the animated object in the menu's scene and turns both kinds of animation call into
// text, so one list shows them in the order they came.
class RecordingObject : public IMainMenuObject {
public:
    void PlayAnimationOfKind(int kind) override { calls.push_back("kind " + std::to_string(kind)); }
    void PlayStateAnimation(std::uint32_t mask) override {
        char text[32];
        std::snprintf(text, sizeof text, "state %08X", static_cast<unsigned>(mask));
        calls.push_back(text);
    }
    std::vector<std::string> calls;
};

struct Strike {
    Vector3 sky;
    Vector3 ground;
};

// Answers the menu's questions from fields that a test can change between frames, and writes the
// menu's requests to one list so that their order can be compared as a whole.
class RecordingScene : public IMainMenuScene {
public:
    void SelectDatabases(bool network) override { Log(network ? "databases network" : "databases single"); }
    void PlayZoneStream(const std::string& name) override { Log("zone stream '" + name + "'"); }
    float GetEdgeFadeWidth() override { return edgeFade; }
    // The width is stored as well as logged, so a later read sees what the menu set. It is logged
    // in tenths: 2.5 becomes "edge fade 25".
    void SetEdgeFadeWidth(float width) override {
        edgeFade = width;
        Log("edge fade " + std::to_string(static_cast<int>(width * 10.0f)));
    }
    float GetTimeOfDay() override { return timeOfDay; }
    void SetRain(int kind, float intensity) override {
        Log("rain " + std::to_string(kind) + " " + std::to_string(static_cast<int>(intensity)));
    }
    void MuteAmbientSounds() override { Log("mute ambient"); }
    void ResetAmbientSounds() override { Log("reset ambient"); }
    void StopSounds(bool stream) override { Log(stream ? "stop sounds and stream" : "stop samples"); }
    void PlayCameraPath(const std::string& name) override { Log("camera path " + name); }
    void PlayMainMenuTheme() override { Log("menu theme"); }
    void DrawWorld() override { Log("draw world"); }
    void ClearDepth() override { Log("clear depth"); }
    void SetPaused(bool paused) override { Log(paused ? "pause" : "unpause"); }
    void RequestNewGame() override { Log("new game"); }
    bool IsWindowActive() override { return active; }
    std::uint32_t GetTickCount() override { return now; }
    // Strikes are kept apart from the calls because tests need their coordinates, and so they do
    // not disturb the comparisons of the call list.
    void StrikeLightning(const Vector3& sky, const Vector3& ground) override {
        strikes.push_back({sky, ground});
    }
    // Returning null plays a scene whose object cannot be animated.
    IMainMenuObject* FindMenuObject() override { return withObject ? &object : nullptr; }

    void Log(const std::string& line) { calls.push_back(line); }
    bool Called(const std::string& line) const {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }

    std::vector<std::string> calls;
    std::vector<Strike> strikes;
    RecordingObject object;
    bool withObject = true;
    bool active = true;
    float edgeFade = 2.5f;
    float timeOfDay = 12.0f;
    std::uint32_t now = 1000;
};

// Movies, log lines and the quit request share one list, which shows for instance that the exit
// movie is asked for before the quit. The request is only recorded, so the test program goes on
// running.
class MenuShell : public paneltest::QuietShell {
public:
    void LogLine(const std::string& text) override { calls.push_back("log " + text); }
    void PlayMovie(const std::string& path, int hold) override {
        calls.push_back("movie " + path + " " + std::to_string(hold));
    }
    void RequestQuit(int code) override { calls.push_back("quit " + std::to_string(code)); }
    std::vector<std::string> calls;
};

class SubScreen : public CInterfaceScreen {
public:
    explicit SubScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
};

// Makes the shared table's next words these, in order.
void QueueRandomWords(const std::vector<std::uint32_t>& words) {
    // The generator hands out its results from the top down while count falls, so the words are
    // stored in reverse. For {4, 1, 2} count is 3 and results[2] is 4, the first word taken. The
    // assertion keeps the list within the table, and on failure it leaves only this helper.
    CRandom& g = SharedRandom();
    ASSERT_LE(words.size(), static_cast<std::size_t>(CRandom::kSize));
    g.count = static_cast<std::int32_t>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        g.results[words.size() - 1 - i] = words[i];
}

class MainMenuTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        InstallSoundManager(&sounds_);
        previousResources_ = GetSettings().resourcesPath;
        // The path is a global setting, and LoadRects at the end of this function reads its packs
        // through it, so it has to point to the test's directory by then.
        GetSettings().resourcesPath = dir_.path().string() + "/";
        // Tests overwrite the shared generator's words or reseed it, so its whole state is kept
        // here and put back in TearDown.
        savedRandom_ = SharedRandom();
        shell_.texts["version_name"] = "Version 1.0";
        shell_.texts["reserved_04"] = "Connecting";
        LoadRects();
    }
    void TearDown() override {
        // Closing the screens releases the menu, which still calls the scene, so this comes before
        // the sound manager and the settings are taken away.
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        GetSettings().resourcesPath = previousResources_;
        SharedRandom() = savedRandom_;
        paneltest::PanelTest::TearDown();
    }
    // The menus' rectangles as the figure manager reads them at start; the
    // main menu's rows but `missing`.
    void LoadRects(const std::string& missing = std::string()) {
        // Builds the resource packs in the test's directory and lets a figure manager read them.
        // Leaving out a row drops only that button's rectangle, since the others are written under
        // their own names with their own positions.
        regwriter::RegFileWriter reg;
        for (int i = 0; i < 6; ++i)
            if (missing != kMainKeys[i])
                reg.AddIntArray("MainMenu", kMainKeys[i], {300, 100 + 60 * i, 500, 150 + 60 * i});
        for (const char* key : {"SaveGame", "LoadGame", "ResumeGame", "ExitMM", "Options"})
            reg.AddIntArray("EscMenu", key, {0, 0, 10, 10});
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", reg.Build());
        menus.WriteFile((dir_.path() / "menus.res").string());
        // This pack has no entries; it is there for the figure manager to open at start.
        reswriter::ResPackWriter().WriteFile((dir_.path() / "figures.res").string());
        // The manager is gone when this function returns, yet menus opened later still find the
        // rectangles. What it read therefore outlasts it, and a test that loads an incomplete set
        // changes it for menus opened afterwards too.
        CFigureManager figures;
        ASSERT_NO_THROW(figures.Create(nullptr));
    }
    // Opens the menu as the bottom screen with the storm bit `storm`.
    CMainMenuScreen* OpenMenu(bool storm) {
        // A new menu takes one random word and its lowest bit decides the storm: 0x12345 is odd
        // and stormy, 0x12344 is even and calm. The word must be queued right before the menu is
        // made, or something else could use it.
        QueueRandomWords({storm ? 0x12345u : 0x12344u});
        auto menu = std::make_unique<CMainMenuScreen>(
            &ui_, scene_,
            [this](CInterface3D& owner, const std::string& name) -> std::unique_ptr<CInterfaceScreen> {
                // The name is noted before the lookup, so a test sees which screen was asked for
                // even when null is returned and the menu only logs that it is not there.
                asked.push_back(name);
                if (std::find(buildable.begin(), buildable.end(), name) != buildable.end())
                    return std::make_unique<SubScreen>(&owner);
                return nullptr;
            });
        // Ownership passes to the interface, so the pointer is valid only until this menu is
        // replaced or closed.
        CMainMenuScreen* raw = menu.get();
        ui_.SetScreen(std::move(menu));
        return raw;
    }
    void Move(int x, int y) { ui_.OnMouseMove(0, x, y); }
    // Sends no mouse move, so a click brings no hover sound or animation into the records. The
    // update afterwards runs one frame with the click's result.
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
        ui_.Update();
    }
    std::vector<std::string> Sounds() {
        std::vector<std::string> names;
        // Other requests to the sound manager are left out, so the list holds just the names of
        // the sounds started, in order.
        for (const auto& r : sounds_.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlay)
                names.push_back(r.name);
        return names;
    }
    // Empties the call records but not scene_.strikes, which the lightning tests clear themselves.
    // It is used after OpenMenu so that the lines from the menu's start do not mix with those of
    // the action under test.
    void ClearRecords() {
        scene_.calls.clear();
        scene_.object.calls.clear();
        shell_.calls.clear();
        sounds_.ClearRequests();
        asked.clear();
    }

    MenuShell shell_;
    RecordingScene scene_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    std::vector<std::string> asked;
    std::vector<std::string> buildable;
    std::string previousResources_;
    CRandom savedRandom_;
};

TEST_F(MainMenuTest, InitStartsTheSceneInOrderAndReleaseGivesItBack) {
    scene_.timeOfDay = 12.0f;
    CMainMenuScreen* menu = OpenMenu(true);
    // The full list is compared, so an extra call fails as well: there is no rain line, because at
    // noon even a stormy menu starts dry. "edge fade 60" is a width of 6.0.
    EXPECT_EQ(scene_.calls,
              (std::vector<std::string>{"databases single", "zone stream ''", "edge fade 60", "mute ambient",
                                        "camera path MainMenu.cam", "menu theme"}));
    EXPECT_EQ(menu->GetHoveredButton(), -1);
    EXPECT_TRUE(menu->IsStormy());
    EXPECT_TRUE(menu->IsDay());
    EXPECT_EQ(menu->GetHotAreaCount(), 6u);
    EXPECT_EQ(menu->GetHandlerCount(), 1u);
    ASSERT_EQ(menu->GetSurfaceCount(), 1u);
    const platform::PixelRect panel = menu->GetSurface(0)->GetRect();
    EXPECT_EQ(panel.left, 100);
    EXPECT_EQ(panel.top, 520);
    EXPECT_EQ(panel.right, 780);
    EXPECT_EQ(panel.bottom, 580);

    // Drawing: the world, the depth cleared, then the interface.
    scene_.calls.clear();
    menu->Draw3D(nullptr);
    EXPECT_EQ(scene_.calls, (std::vector<std::string>{"draw world", "clear depth"}));

    // Replaced by another screen: the edge fade kept at Init comes back.
    scene_.calls.clear();
    ui_.SetScreen(std::make_unique<SubScreen>(&ui_));
    // The 25 is the scene's starting width of 2.5, which the menu read before setting its own 6.0.
    EXPECT_EQ(scene_.calls,
              (std::vector<std::string>{"edge fade 25", "stop sounds and stream", "reset ambient"}));
}

TEST_F(MainMenuTest, RainAtInitFollowsTheStormBitAndTheHour) {
    struct Case {
        float time;
        bool storm;
        bool rain;
        bool day;
    };
    // The limits are the point of these rows. Rain needs a storm and an hour below 7: 6.99 rains
    // and 7.0 does not, nor does 23.5. Day lies strictly between 7 and 21, so exactly 7.0 is
    // neither rainy nor day, and 21.0 is already night.
    const Case cases[] = {
        {3.0f, true, true, false},    {3.0f, false, false, false}, {6.99f, true, true, false},
        {7.0f, true, false, false},   {7.5f, true, false, true},   {20.9f, true, false, true},
        {21.0f, false, false, false}, {23.5f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " storm " << c.storm);
        scene_.calls.clear();
        scene_.timeOfDay = c.time;
        CMainMenuScreen* menu = OpenMenu(c.storm);
        // Only the rain line is looked for, because from the second case on the list also holds
        // the release calls of the menu being replaced.
        EXPECT_EQ(scene_.Called("rain 1 20"), c.rain);
        EXPECT_EQ(menu->IsDay(), c.day);
        EXPECT_EQ(menu->IsStormy(), c.storm);
    }
}

TEST_F(MainMenuTest, RainFollowsTheHoursZeroAndSevenOnlyInAStorm) {
    for (bool storm : {true, false}) {
        SCOPED_TRACE(storm);
        // Opening at noon keeps the start itself dry, so any rain seen below comes from the
        // updates.
        scene_.timeOfDay = 12.0f;
        OpenMenu(storm);
        std::vector<std::string> rain;
        // Walks through a night one frame at a time. Rain starts at the first frame in hour 0
        // (0.1) and is not requested again at 0.9 or 3.0. It ends at the first frame in hour 7
        // (7.0), and 7.5 does not repeat the request.
        for (float t : {22.0f, 23.9f, 0.1f, 0.9f, 3.0f, 6.9f, 7.0f, 7.5f, 8.0f}) {
            scene_.calls.clear();
            scene_.timeOfDay = t;
            ui_.Update();
            for (const std::string& call : scene_.calls)
                if (call.rfind("rain", 0) == 0)
                    rain.push_back(std::to_string(static_cast<int>(t * 10.0f)) + ": " + call);
        }
        // The number in front is the time in tenths, so 0.1 gives "1" and 7.0 gives "70". Stopping
        // is a request for kind 0 with the intensity still 20.
        if (storm)
            EXPECT_EQ(rain, (std::vector<std::string>{"1: rain 1 20", "70: rain 0 20"}));
        else
            EXPECT_TRUE(rain.empty());
    }
}

TEST_F(MainMenuTest, LightningWordsMapOverTheWholeRange) {
    struct Case {
        std::uint32_t w;
        Vector3 sky;
        Vector3 ground;
    };
    // Each word is scaled from its full 32-bit range. The first two place the sky point within 0
    // to 20 and 0 to 60, and the other two shift the ground point from it by -2 to 2. The middle
    // word 0x80000000 gives 10 and 30 with no shift, and the largest gives 20 + 2 = 22 and 60 + 2
    // = 62.
    const Case cases[] = {
        {0u, {0.0f, 0.0f, 17.0f}, {-2.0f, -2.0f, 1.0f}},
        {0xFFFFFFFFu, {20.0f, 60.0f, 17.0f}, {22.0f, 62.0f, 1.0f}},
        {0x80000000u, {10.0f, 30.0f, 17.0f}, {10.0f, 30.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // Both points start at -1, a value none of the sky results has, so a coordinate left
        // unwritten shows up.
        Vector3 sky{-1.0f, -1.0f, -1.0f};
        Vector3 ground{-1.0f, -1.0f, -1.0f};
        CMainMenuScreen::LightningStrokeFromWords(c.w, c.w, c.w, c.w, sky, ground);
        EXPECT_NEAR(sky.x, c.sky.x, 1e-4f);
        EXPECT_NEAR(sky.y, c.sky.y, 1e-4f);
        // The heights are fixed numbers and compare exactly, while x and y come from scaling and
        // need a tolerance.
        EXPECT_EQ(sky.z, c.sky.z);
        EXPECT_NEAR(ground.x, c.ground.x, 1e-4f);
        EXPECT_NEAR(ground.y, c.ground.y, 1e-4f);
        EXPECT_EQ(ground.z, c.ground.z);
    }
}

TEST_F(MainMenuTest, SeededStormStrikesAboutEveryFourSecondsWithinTheScene) {
    scene_.timeOfDay = 2.0f;
    // The timer belongs to the interface and not to the menu, so it is reset before the clock and
    // the menus are used.
    ui_.menuLightningTimer.Reset();
    // The first seed from this one on that gives a stormy menu.
    CMainMenuScreen* raw = nullptr;
    // Whether a seed gives a storm depends on the generator, so the test searches up to 64 seeds
    // instead of relying on one. The storm is then a product of the same random sequence as the
    // strikes, with no queued words.
    for (std::uint32_t seed = 20261216u; seed < 20261216u + 64u; ++seed) {
        SharedRandom().SeedFrom(seed);
        // No button is clicked in this test, so the menu gets no function for making sub-screens.
        auto menu = std::make_unique<CMainMenuScreen>(&ui_, scene_, nullptr);
        raw = menu.get();
        ui_.SetScreen(std::move(menu));
        if (raw->IsStormy())
            break;
    }
    ASSERT_TRUE(raw->IsStormy());
    // 600 s in frames of 101 ms: one try per frame.
    scene_.now = 5000;
    int frames = 0;
    // The timer lets a try through once more than 100 ms have passed, so with steps of 101 ms no
    // frame is skipped. The loop runs 5941 frames.
    for (; scene_.now < 5000u + 600000u; scene_.now += 101, ++frames)
        ui_.Update();
    // One try in 41 is expected to strike: 5941 / 41 is about 145 strikes, or one in 4.1 seconds.
    // The standard deviation is about 12, so the tolerance of 36 allows three of them.
    const double expected = frames / 41.0;
    EXPECT_NEAR(static_cast<double>(scene_.strikes.size()), expected, 36.0) << frames << " frames";
    for (const Strike& s : scene_.strikes) {
        EXPECT_EQ(s.sky.z, 17.0f);
        EXPECT_EQ(s.ground.z, 1.0f);
        EXPECT_TRUE(s.sky.x >= 0.0f && s.sky.x <= 20.0f && s.sky.y >= 0.0f && s.sky.y <= 60.0f);
        // The extra 1e-4 absorbs the rounding that comes from adding the shift to the sky position
        // and subtracting it again here.
        EXPECT_LE(std::fabs(s.ground.x - s.sky.x), 2.0f + 1e-4f);
        EXPECT_LE(std::fabs(s.ground.y - s.sky.y), 2.0f + 1e-4f);
    }
    // The strikes are spread, not bunched at the start.
    ASSERT_GT(scene_.strikes.size(), 2u);
}

TEST_F(MainMenuTest, NoLightningByDayAfterSixWithoutStormOrFocus) {
    struct Case {
        const char* name;
        float openTime;
        float runTime;
        bool storm;
        bool active;
        bool strikes;
    };
    // Each failing row changes one condition of the first. The hour counts twice: the menu must
    // have been opened at night, so opening at 12 prevents strikes even when the clock later says
    // 2, and the current hour must be early enough, so 6.5 gives none. Opening at 22 and running
    // at 3 still strikes.
    const Case cases[] = {
        {"night storm", 2.0f, 2.0f, true, true, true}, {"opened by day", 12.0f, 2.0f, true, true, false},
        {"after six", 2.0f, 6.5f, true, true, false},  {"no storm", 2.0f, 2.0f, false, true, false},
        {"inactive", 2.0f, 2.0f, true, false, false},  {"opened at 22", 22.0f, 3.0f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_.strikes.clear();
        scene_.timeOfDay = c.openTime;
        scene_.active = c.active;
        ui_.menuLightningTimer.Reset();
        // Opening queues and uses its own word for the storm, so the words for the strike can only
        // be queued after it. The clock is changed after it too, because the opening hour is
        // judged separately.
        OpenMenu(c.storm);
        scene_.timeOfDay = c.runTime;
        // Every try strikes with these words.
        QueueRandomWords({4, 0, 0, 0, 0});
        ui_.Update();
        EXPECT_EQ(scene_.strikes.size(), c.strikes ? 1u : 0u);
    }
}

TEST_F(MainMenuTest, TheSharedTimerHoldsAcrossTheClocksWrapAndAcrossMenus) {
    scene_.timeOfDay = 2.0f;
    ui_.menuLightningTimer.Reset();
    OpenMenu(true);
    // Each try takes five words and strikes; a frame that does not try
    // leaves the words.
    struct Step {
        std::uint32_t now;
        bool tries;
    };
    // After a try at time t the next needs a clock past t + 100, counted modulo 2^32. 0xFFFFFFF0 +
    // 0x64 wraps to 0x54, so 0x54 itself is still too early and 0x55 tries. That moves the limit
    // to 0xB9, which 0xB8 does not reach and 0xBA passes. A plain comparison of the two numbers
    // would wrongly let 0xFFFFFFF5 through.
    const Step steps[] = {
        {0xFFFFFFF0u, true},  // the timer is then 0x54, past the wrap
        {0xFFFFFFF5u, false}, // only 5 ms later, though above 0x54
        {0x00000010u, false}, {0x00000054u, false}, {0x00000055u, true},
        {0x000000B8u, false}, {0x000000BAu, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        scene_.strikes.clear();
        scene_.now = s.now;
        QueueRandomWords({4, 1, 2, 3, 4});
        ui_.Update();
        EXPECT_EQ(scene_.strikes.size(), s.tries ? 1u : 0u);
    }
    // A new menu finds the timer where the last one left it.
    OpenMenu(true);
    scene_.strikes.clear();
    // Only 6 ms after the try at 0xBA. A timer kept in the menu would start afresh here and
    // strike.
    scene_.now = 0x000000C0u;
    QueueRandomWords({4, 1, 2, 3, 4});
    ui_.Update();
    EXPECT_TRUE(scene_.strikes.empty());
    // The clock stays at 0xC0, so it is the reset alone that lets the next frame try.
    ui_.menuLightningTimer.Reset();
    QueueRandomWords({4, 1, 2, 3, 4});
    ui_.Update();
    EXPECT_EQ(scene_.strikes.size(), 1u);
}

TEST_F(MainMenuTest, EachButtonDoesItsPart) {
    struct Case {
        int button;
        std::vector<std::string> buildable;
        std::vector<std::string> sounds;
        std::vector<std::string> shell;
        std::vector<std::string> asked;
        std::vector<std::string> scene;
        std::size_t screens;
        std::size_t surfaces;
    };
    const std::string ok = CMainMenuScreen::kClickSound;
    // Buttons that open a screen have a row with the screen available and one without. Button 2
    // plays no click sound and quits without asking. Button 5 pauses the scene only if its screen
    // was made, whereas button 4 stops the sounds before it knows. The credits also take the
    // version panel away, but only when they really open, hence 0 surfaces in one row and 1 in the
    // other.
    const Case cases[] = {
        {0, {}, {ok}, {"movie Movies\\Intro.bik 0"}, {}, {"new game"}, 1, 1},
        {1, {"save and load"}, {ok}, {}, {"save and load"}, {}, 2, 1},
        {1, {}, {ok}, {"log save and load: not there yet."}, {"save and load"}, {}, 1, 1},
        {2, {}, {}, {"movie Movies\\Exit.bik 30000", "quit 0"}, {}, {}, 1, 1},
        {3, {"options"}, {ok}, {}, {"options"}, {}, 2, 1},
        {3, {}, {ok}, {"log options: not there yet."}, {"options"}, {}, 1, 1},
        {4, {"credits"}, {ok}, {}, {"credits"}, {"stop samples", "reset ambient"}, 2, 0},
        {4, {}, {ok}, {"log credits: not there yet."}, {"credits"}, {"stop samples", "reset ambient"}, 1, 1},
        {5, {"hero selection"}, {ok}, {}, {"hero selection"}, {"pause"}, 2, 1},
        {5, {}, {ok}, {"log hero selection: not there yet."}, {"hero selection"}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " built " << c.buildable.size());
        // Without this the screen opened by the previous case would still lie on top and receive
        // the click.
        ui_.CloseAllScreens();
        buildable = c.buildable;
        CMainMenuScreen* menu = OpenMenu(false);
        ClearRecords();
        Click(400, ButtonY(c.button));
        EXPECT_EQ(Sounds(), c.sounds);
        EXPECT_EQ(shell_.calls, c.shell);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(scene_.calls, c.scene);
        EXPECT_EQ(ui_.GetScreenCount(), c.screens);
        EXPECT_EQ(menu->GetSurfaceCount(), c.surfaces);
    }
    // Off the buttons a click does nothing.
    ui_.CloseAllScreens();
    OpenMenu(false);
    ClearRecords();
    // Left of the buttons, which begin at x 300, though level with the first one's top edge.
    Click(100, 100);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(shell_.calls.empty());
    EXPECT_TRUE(scene_.calls.empty());
}

TEST_F(MainMenuTest, EscapeAsksFirstAndOnlyTheBoxsOkQuits) {
    CMainMenuScreen* menu = OpenMenu(false);
    ClearRecords();
    ui_.OnKeyDown(kEscape, 1, 0);
    ui_.OnKeyUp(kEscape, 1, 0);
    ui_.Update();
    // The menu is still there below the box, and nothing has been asked of the shell yet.
    ASSERT_EQ(ui_.GetScreenCount(), 2u);
    EXPECT_NE(dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen()), nullptr);
    EXPECT_TRUE(shell_.calls.empty());

    // The results the menu gets back: every one brings back the single-player
    // databases and unpauses; only OK quits, only the credits' end remakes
    // the version text.
    struct Case {
        int code;
        std::vector<std::string> scene;
        std::vector<std::string> shell;
        std::size_t surfaces;
    };
    // 0x100001 is a code that belongs to neither the quit box nor the credits: it gets the common
    // treatment and nothing more.
    const Case cases[] = {
        {CMainMenuScreen::kQuitCancel, {"databases single", "unpause"}, {}, 1},
        {0x100001, {"databases single", "unpause"}, {}, 1},
        {CMainMenuScreen::kQuitOk,
         {"databases single", "unpause"},
         {"movie Movies\\Exit.bik 30000", "quit 0"},
         1},
        {CMainMenuScreen::kCreditsClosed, {"databases single", "unpause", "mute ambient"}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears the panel, then shows the version again except in the credits case. The final
        // count of 1 thus proves that the credits' end made the text itself, and that the other
        // results did not add a second one.
        menu->ClearSurfaces();
        if (c.code != CMainMenuScreen::kCreditsClosed)
            menu->ShowVersion();
        ClearRecords();
        // The result is given to the menu directly, so the quit box opened above plays no part in
        // these cases.
        menu->OnCommand(c.code);
        EXPECT_EQ(scene_.calls, c.scene);
        EXPECT_EQ(shell_.calls, c.shell);
        EXPECT_EQ(menu->GetSurfaceCount(), c.surfaces);
    }
}

TEST_F(MainMenuTest, HoverAnimatesTheMenuObjectOncePerChange) {
    OpenMenu(false);
    ClearRecords();
    const std::string stone = CMainMenuScreen::kHoverSound;
    Move(400, ButtonY(0));
    Move(410, ButtonY(0) + 5); // same button: nothing again
    for (int b = 1; b < 6; ++b)
        Move(400, ButtonY(b));
    Move(50, 50); // off every button: the idle
    Move(60, 60);
    // The kinds do not simply rise with the button number: button 4 plays 11 and button 5 plays 9.
    // Leaving the buttons plays a state instead of a kind, and only once for the two moves
    // outside.
    EXPECT_EQ(scene_.object.calls, (std::vector<std::string>{"kind 1", "kind 3", "kind 5", "kind 7",
                                                             "kind 11", "kind 9", "state 80590000"}));
    // Six buttons entered and one leave make seven sounds, so going back to the idle is heard too.
    EXPECT_EQ(Sounds(), std::vector<std::string>(7, stone));

    // Without an object that can animate, hovering changes nothing.
    ClearRecords();
    scene_.withObject = false;
    Move(400, ButtonY(2));
    EXPECT_TRUE(scene_.object.calls.empty());
    EXPECT_TRUE(Sounds().empty());
    // The button is not even remembered as hovered, so the hover state cannot get ahead of what
    // the object shows.
    EXPECT_EQ(dynamic_cast<CMainMenuScreen*>(ui_.GetBottomScreen())->GetHoveredButton(), -1);
}

TEST_F(MainMenuTest, AMissingRectangleLeavesItsButtonWithoutAnAreaAndTheOthersInPlace) {
    // The rectangles must be replaced before the menu opens, as that is when it sets up its areas.
    LoadRects("ExitGame");
    OpenMenu(false);
    ClearRecords();
    Click(400, ButtonY(2));
    EXPECT_TRUE(shell_.calls.empty());
    // Button 3 still opens the options, so the missing area has not moved the later buttons down
    // by one number.
    Click(400, ButtonY(3));
    EXPECT_EQ(asked, (std::vector<std::string>{"options"}));
    // Puts the full set back, because the rectangles stay loaded after this test's menu is gone.
    LoadRects();
}

TEST_F(MainMenuTest, VersionTextEndsAtTheRightEdge) {
    CMainMenuScreen* menu = OpenMenu(false);
    CI3DSurface* panel = menu->GetSurface(0);
    ASSERT_NE(panel, nullptr);
    // The rightmost lit pixel of the text rows lies just left of x 775 on
    // the screen (the panel starts at (100, 520)).
    // The shadow lies one pixel right and below the text.
    const std::uint32_t key = panel->keyColour & 0xFFFFFF;
    const std::uint32_t text = 0xE4D7A7; // red 228, green 215, blue 167
    int rightmost = -1;
    int rightmostText = -1;
    int leftmost = 800;
    for (int y = 550; y < 580; ++y)
        for (int x = 100; x < 780; ++x) {
            // The loops run in screen coordinates, and the panel's corner is subtracted to get its
            // own.
            const std::uint32_t c = panel->GetPixel(x - 100, y - 520) & 0xFFFFFF;
            if (c != key) {
                // Counts any pixel that is not the key colour, so the shadow is included. The text
                // colour is tracked separately below.
                rightmost = std::max(rightmost, x);
                leftmost = std::min(leftmost, x);
            }
            if (c == text)
                rightmostText = std::max(rightmostText, x);
        }
    // The text has to end within the 10 pixels before 775. The limit for all lit pixels is looser,
    // at 776, because the shadow reaches one pixel further right.
    EXPECT_GE(rightmostText, 765);
    EXPECT_LT(rightmostText, 775);
    EXPECT_LE(rightmost, 776);
    EXPECT_GT(leftmost, 500); // a short text, right-aligned
    // Nothing above the text rectangle.
    for (int y = 520; y < 545; ++y)
        for (int x = 100; x < 780; x += 3)
            ASSERT_EQ(panel->GetPixel(x - 100, y - 520) & 0xFFFFFF, key) << x << "," << y;
}

} // namespace
