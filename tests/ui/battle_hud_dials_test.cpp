// The battle screen's clock, posture and message log panels over a recording
// client world: their sprites and hot areas are read back, clicks go through
// the interface as the player makes them and the frame time is set by hand.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle_world_fake.h"
#include "foundation/error_report.h"
#include "foundation/vector_math.h"
#include "models/figure_manager.h"
#include "models/interface_figure.h"
#include "models/model_fixtures.h"
#include "panel_fixture.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/clock_panel.h"
#include "ui/ingame/message_log_panel.h"
#include "ui/ingame/minimap_panel.h"
#include "ui/ingame/posture_panel.h"
#include "ui/scroll_text.h"
#include "writers/menu_model_writer.h"
#include "writers/res_writer.h"

namespace {

using battletest::FakeBattleWorld;
using battletest::FakeUnit;

constexpr float kPi = 3.14159265358979f;

// Holds the pause state as a plain flag that a test can set directly, and records each SetPaused
// call apart from it. That way a test can tell a resume that was asked for from a flag that merely
// happens to be false.
class DialShell : public paneltest::QuietShell {
public:
    bool IsPaused() override { return paused; }
    void SetPaused(bool p) override {
        paused = p;
        pauseCalls.push_back(p);
    }
    void LogLine(const std::string& text) override { lines.push_back(text); }
    bool paused = false;
    std::vector<bool> pauseCalls;
    std::vector<std::string> lines;
};

// Builds an interface with its fonts, figures and sounds, and a world of three heroes. A test
// calls Start to open the battle screen, changes the world or clicks, then calls Frame so that the
// panels read the new state, and last checks sprites, sounds and the world's log.
class HudDialsTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // Static, so the pointer passed to Open stays good after SetUp returns.
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        // The interface's small figures come from a figure pack written here.
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        // The path and the fatal handler outlive this test, so both old values are kept and put
        // back in TearDown; otherwise later tests in the same process would run with a folder that
        // is gone.
        previousPath_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
        // Both packs are written, the resources path is set and the half factory is given before
        // Create runs, so the figure manager finds everything in place when it starts.
        reswriter::ResPackWriter figures;
        figurewriter::AddMenuModels(figures);
        figures.WriteFile(dir_.file("figures.res"));
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(dir_.file("menus.res"));
        figureManager_ = std::make_unique<CFigureManager>();
        figureManager_->SetHalfFactory(&halves_);
        ASSERT_TRUE(figureManager_->Create(nullptr));
        ui_.graphics.figures = figureManager_.get();
        InstallSoundManager(&sounds_);
        shell_.texts = {{"combat_picked_up", "Picked up:"}, {"combat_crippled", "Broken:"}};
        world_.units[11] = Hero(2, 1);
        world_.units[12] = Hero(2, 1);
        world_.units[13] = Hero(2, 1);
        // The order of the records fixes the places used by Select: place 0 is hero 11, place 1 is
        // 12 and place 2 is 13.
        world_.records = {{11, false}, {12, false}, {13, false}};
    }
    void TearDown() override {
        // The screens go first, while the figures and sounds they use still exist. The interface's
        // pointer is cleared before the figure manager is freed, and the base class comes last,
        // because its SetUp work is what the rest was built on.
        ui_.CloseAllScreens();
        ui_.graphics.figures = nullptr;
        figureManager_.reset();
        InstallSoundManager(nullptr);
        GetSettings().resourcesPath = previousPath_;
        SetFatalHandler(previousHandler_);
        paneltest::PanelTest::TearDown();
    }
    static FakeUnit Hero(int posture, int initiative) {
        FakeUnit u;
        u.posture = posture;
        u.initiative = initiative;
        return u;
    }
    // A new screen selects the party's first hero unless told otherwise.
    CBattleScreen* Start(bool selectFirst = true) {
        // With selectFirst false the world shows no heroes while the screen is built and set, so
        // there is nobody to select. The records are put back before the heroes are announced,
        // which fills the list but leaves the selection empty.
        const std::vector<BattleHeroRecord> records = world_.records;
        if (!selectFirst)
            world_.records.clear();
        auto screen = std::make_unique<CBattleScreen>(&ui_, world_, nullptr);
        screen_ = screen.get();
        // Only the name of the wanted modal screen is kept. The null answer means that no such
        // screen is opened over the battle screen.
        screen_->SetModalFactory([this](CInterface3D&, const std::string& name) {
            modals_.push_back(name);
            return std::unique_ptr<CInterfaceScreen>();
        });
        ui_.SetScreen(std::move(screen));
        world_.records = records;
        ui_.NotifyHeroAdded(11);
        ui_.NotifyHeroAdded(12);
        ui_.NotifyHeroAdded(13);
        // Drops what opening the screen may have recorded, so tests count only the calls they
        // cause.
        shell_.pauseCalls.clear();
        return screen_;
    }
    // Heroes by their place in the list.
    void Select(std::initializer_list<int> places) {
        // The first hero is picked without shift, which replaces the old selection; the others are
        // picked with shift held and so join it. Shift is released at the end so that later clicks
        // are plain ones.
        ui_.shiftDown = false;
        bool first = true;
        for (int p : places) {
            ui_.shiftDown = !first;
            screen_->SelectHero(p);
            first = false;
        }
        ui_.shiftDown = false;
    }
    // The frame time must be set before the update that uses it. A frame of 0 seconds refreshes
    // what the panels show without moving any animation.
    void Frame(float seconds) {
        ui_.SetFrameSeconds(seconds);
        screen_->Update();
    }
    // Press and release fall on the same point, as the buttons act only when both belong to the
    // same area.
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
    }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> names;
        for (const auto& r : sounds_.GetRequests())
            names.push_back(r.name);
        return names;
    }
    std::string LastSound() const {
        // An empty name stands for no request at all, since back() on an empty list is not
        // allowed.
        return sounds_.GetRequests().empty() ? std::string() : sounds_.GetRequests().back().name;
    }
    std::vector<std::string> LogLines(const char* prefix) const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test; the lines keep their order.
        for (const std::string& line : world_.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // The ASSERT ends only this helper when the sprite is null, not the calling test, but it does
    // keep the null pointer from being used. Depth is held to a tighter tolerance than the screen
    // position.
    static void ExpectAt(const CI3DFigure* sprite, float x, float y, float z, const char* what) {
        ASSERT_NE(sprite, nullptr) << what;
        float sx = 0, sy = 0, sz = 0;
        sprite->GetScreenPosition(&sx, &sy, &sz);
        EXPECT_NEAR(sx, x, 0.01f) << what;
        EXPECT_NEAR(sy, y, 0.01f) << what;
        EXPECT_NEAR(sz, z, 0.001f) << what;
    }
    // The turn of a sprite about the z axis, signed by the axis's direction.
    static float TurnOf(const CI3DFigure* sprite) {
        // A turn by a about z is stored as z = sin(a / 2) and w = cos(a / 2), so twice their arc
        // tangent gives a back: z = w = 0.707 gives pi / 2. It holds only for sprites turned about
        // z alone.
        const Quaternion& q = sprite->GetLocalOrientation();
        return 2.0f * std::atan2(q.z, q.w);
    }

    DialShell shell_;
    FakeBattleWorld world_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    modeltest::FakeHalfManager halves_;
    std::unique_ptr<CFigureManager> figureManager_;
    FatalHandler previousHandler_ = nullptr;
    std::string previousPath_;
    // Not owned: the interface takes the screen over in Start, and closing the screens leaves this
    // pointer unusable until the next Start.
    CBattleScreen* screen_ = nullptr;
    std::vector<std::string> modals_;
};

// ---- the clock ----

// Screen points inside the clock's three sectors and its centre disc.
constexpr int kPauseX = 745, kPauseY = 585;
// Seen from the corner at (800, 600) this is 40 left and 40 up: about 57 pixels out at 3 pi / 4,
// the angle the pointer takes at normal speed.
constexpr int kNormalX = 760, kNormalY = 560;
// 15 left and 55 up of the corner, again 57 pixels out, at about 105 degrees or 7 pi / 12, the
// pointer's angle at fast speed.
constexpr int kFastX = 785, kFastY = 545;
// Only 14 pixels from the corner, so inside the centre disc and short of the sectors.
constexpr int kQuestX = 790, kQuestY = 590;

TEST_F(HudDialsTest, TheClockIsBuiltAroundTheCornerWithItsSectorsAndTips) {
    Start();
    CClockPanel& clock = *screen_->GetClockPanel();
    EXPECT_EQ(clock.bounds.left, 720);
    EXPECT_EQ(clock.bounds.top, 520);
    ASSERT_EQ(clock.GetSprites().size(), 8u);
    // A smaller z is nearer the viewer: the quest button at 8 lies over the face at 10, which lies
    // over the background at 12.
    ExpectAt(clock.GetSprite(CClockPanel::kFace), 800, 600, 10, "face");
    ExpectAt(clock.GetSprite(CClockPanel::kBackground), 800, 600, 12, "background");
    ExpectAt(clock.GetSprite(CClockPanel::kQuestButton), 800, 600, 8, "quest button");
    // No frame has run yet, so the arrows still wait outside the 800 x 600 screen; the first
    // update places them.
    for (int k = 0; k < 4; ++k)
        ExpectAt(clock.GetSprite(CClockPanel::kFirstArrow + k), 1000, 1000, 8.2f, "arrow off the screen");
    ASSERT_EQ(clock.GetHotAreaCount(), 4u);
    struct Case {
        int x, y, area;
    };
    // The last point lies within the panel's bounds, which start at (720, 520), but 106 pixels
    // from the corner and so beyond the sectors. It must hit nothing.
    for (const Case& c : {Case{kPauseX, kPauseY, 0}, Case{kNormalX, kNormalY, 1}, Case{kFastX, kFastY, 2},
                          Case{kQuestX, kQuestY, 3}, Case{725, 525, -1}})
        EXPECT_EQ(clock.HotAreaAt(c.x, c.y), c.area) << c.x << "," << c.y;
    // Tips: pause, normal speed, fast speed and quests.
    const int tips[4] = {10400, 10402, 10403, 10401};
    // The ids follow the order of the hot areas, not their own: area 3, the quests, carries 10401.
    for (std::size_t i = 0; i < 4; ++i) {
        CTooltip* tip = clock.GetHotArea(i)->GetTooltip();
        ASSERT_NE(tip, nullptr) << i;
        EXPECT_EQ(tip->GetLines().front(), "tip " + std::to_string(tips[i])) << i;
    }
}

// Where a sprite's triangles fall on the 800 x 600 virtual screen: its
// corners scaled, turned and placed as the draw does, then projected.
struct ScreenBox {
    // The edges start inside out, so the first corner replaces all four of them.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    // The triangles' summed area, which no turn changes.
    float area = 0.0f;
    // Stays true while no whole triangle has been added. The edges then still hold their start
    // values and the width would be -2e9, so tests assert on this flag before they measure.
    bool empty = true;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool Holds(float x, float y) const {
        return !empty && x >= left && x <= right && y >= top && y <= bottom;
    }
};

// Takes the indices three at a time and follows each from index to wedge to position. Each corner
// is scaled, turned and moved to the sprite's place before it is projected. Triangles with a
// missing corner, or one not in front of the viewer, are left out of both the box and the area.
ScreenBox ProjectedBox(CI3DFigure& sprite) {
    ScreenBox box;
    const Quaternion& q = sprite.GetLocalOrientation();
    const Vector3& at = sprite.GetLocalPosition();
    auto& indices = sprite.GetIndexArray();
    auto& wedges = sprite.GetWedgeArray();
    auto& blocks = sprite.GetPositionArray();
    // An incomplete group of one or two indices at the end is not read.
    for (int t = 0; t + 2 < indices.GetSize(); t += 3) {
        float px[3] = {}, py[3] = {};
        bool whole = true;
        for (int k = 0; k < 3 && whole; ++k) {
            const int w = indices[t + k];
            // Positions are packed four to a block, so position 6 is lane 2 of block 1. An index
            // past the wedges becomes 1 << 20, whose block 262144 lies beyond the end of a small
            // figure's array, and so the check below drops the triangle.
            const int v = w < wedges.GetSize() ? wedges[w].position : 1 << 20;
            if (v / 4 >= blocks.GetSize()) {
                whole = false;
                break;
            }
            const PositionBlock& b = blocks[v / 4];
            Vector3 turned;
            QuaternionRotateVector(turned, q,
                                   Vector3{b.x[v % 4] * sprite.scale(0, 0), b.y[v % 4] * sprite.scale(1, 1),
                                           b.z[v % 4] * sprite.scale(2, 2)});
            const float depth = at.z + turned.z;
            // A corner at or behind the viewpoint has no place on the screen; this ends the loop,
            // and the values computed for it are never used.
            whole = depth > 0.0f;
            // Depth and view factor bring x to -1 to 1 across the screen, which maps to 0 to 800.
            // The height uses the same factor of 400, so shapes keep their proportions, and is
            // centred on 300.
            px[k] = ((at.x + turned.x) / depth / kInterfaceViewFactor + 1.0f) * 400.0f;
            py[k] = (at.y + turned.y) / depth / kInterfaceViewFactor * 400.0f + 300.0f;
        }
        if (!whole)
            continue;
        for (int k = 0; k < 3; ++k) {
            box.left = std::min(box.left, px[k]);
            box.right = std::max(box.right, px[k]);
            box.top = std::min(box.top, py[k]);
            box.bottom = std::max(box.bottom, py[k]);
        }
        // Half the cross product of two edges is the triangle's area; the absolute value makes it
        // the same for either winding.
        box.area += std::fabs((px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0])) / 2.0f;
        box.empty = false;
    }
    return box;
}

TEST_F(HudDialsTest, TheDialsAndArrowsStayInTheirCornersAndStrips) {
    // The sample "in25arrow" figure is loaded by every panel that shows an
    // arrow; each gives it its own scale. None of the HUD's sprites may
    // spread over the world in the middle of the screen.
    Start();
    // The first update moves the clock's arrows from their waiting place to the dial, so they are
    // measured where the player sees them.
    Frame(0.1f);
    for (std::size_t c = 0; c < screen_->GetChildCount(); ++c) {
        CInterfaceElement* child = screen_->GetChild(c);
        ASSERT_NE(child, nullptr);
        for (std::size_t s = 0; s < child->GetSprites().size(); ++s) {
            // Slots may be empty and hidden sprites cover nothing, so neither counts.
            CI3DFigure* sprite = child->GetSprites()[s];
            if (sprite == nullptr || !sprite->visible)
                continue;
            const ScreenBox box = ProjectedBox(*sprite);
            EXPECT_FALSE(box.Holds(400.0f, 300.0f)) << "child " << c << " sprite " << s;
            EXPECT_LE(box.Width(), 460.0f) << "child " << c << " sprite " << s;
            EXPECT_LE(box.Height(), 240.0f) << "child " << c << " sprite " << s;
        }
    }
    // The log's slide arrow and the minimap's show the figure alike (scale
    // 0.8 at depth 8.106): the triangle the minimap draws without it, 12
    // units wide and 14 long. The clock's running arrows, at the same depth,
    // have half that scale: a quarter of the area, whatever their turn.
    const ScreenBox logArrow = ProjectedBox(*screen_->GetLogPanel()->GetSprite(CMessageLogPanel::kArrow));
    const ScreenBox mapArrow =
        ProjectedBox(*screen_->GetMinimapPanel()->GetSprite(CMinimapPanel::kSlideArrow));
    // Both arrows must have been measured: two empty boxes would have equal areas of 0 and pass
    // the comparison below.
    ASSERT_FALSE(logArrow.empty);
    ASSERT_FALSE(mapArrow.empty);
    EXPECT_NEAR(logArrow.Width(), 12.0f, 0.1f);
    // A triangle 12 wide and 14 long covers 12 * 14 / 2 = 84.
    EXPECT_NEAR(logArrow.area, 84.0f, 1.0f);
    EXPECT_NEAR(logArrow.area, mapArrow.area, 0.1f);
    CClockPanel& clock = *screen_->GetClockPanel();
    for (int k = 0; k < 4; ++k) {
        const ScreenBox arrow = ProjectedBox(*clock.GetSprite(CClockPanel::kFirstArrow + k));
        ASSERT_FALSE(arrow.empty) << k;
        // Half the scale both ways leaves a quarter, about 21. The area is compared and not the
        // width, because the clock's arrows are each turned differently.
        EXPECT_NEAR(arrow.area, logArrow.area / 4.0f, 0.25f) << k;
        // The arrows' circle has a radius of 30 around the corner; with their own size they must
        // stay within 40 pixels of it.
        EXPECT_GE(arrow.left, 760.0f) << k;
        EXPECT_GE(arrow.top, 560.0f) << k;
    }
}

TEST_F(HudDialsTest, TheArrowsRunWithGameTimeAndThePointerShowsTheSpeed) {
    Start();
    CClockPanel& clock = *screen_->GetClockPanel();
    world_.hour = 6.0f;
    Frame(0.2f);
    // Normal speed: the arrows run at half the frame time.
    EXPECT_NEAR(clock.GetArrowAngle(), 0.1f, 1e-6f);
    // The angle is counted from the right, upwards. At 3 pi / 4 on a radius of 73 the pointer
    // stands about 51.6 left of and above the corner, over the middle of the normal speed sector.
    EXPECT_NEAR(clock.GetPointerAngle(), 3.0f * kPi / 4.0f, 1e-6f);
    ExpectAt(clock.GetSprite(CClockPanel::kPointer), 800 + 73 * std::cos(3 * kPi / 4),
             600 - 73 * std::sin(3 * kPi / 4), 8, "pointer at normal speed");
    EXPECT_EQ(clock.GetSprite(CClockPanel::kPointer)->visible, 1);
    // Screen y grows downwards, so the sprite's turn has the opposite sign to the angle that
    // places it.
    EXPECT_NEAR(TurnOf(clock.GetSprite(CClockPanel::kPointer)), -3.0f * kPi / 4.0f, 1e-4f);
    // The face turns once a day: 6 h + 15 h is 21 twelfths of a half turn.
    EXPECT_NEAR(clock.GetFaceAngle(), 21.0f * kPi / 12.0f, 1e-5f);
    EXPECT_FLOAT_EQ(clock.GetSprite(CClockPanel::kFace)->colour[0], 1.0f);
    // Arrow k stands at b = angle - pi/12 - k pi/6 on a circle of 30.
    for (int k = 0; k < 4; ++k) {
        // Here b is counted from straight up. For k = 0 it is 0.1 - 0.262 = -0.162, which puts the
        // arrow at about (795.2, 570.4).
        const float b = 0.1f - kPi / 12.0f - static_cast<float>(k) * kPi / 6.0f;
        ExpectAt(clock.GetSprite(CClockPanel::kFirstArrow + k), 800 + 30 * std::sin(b),
                 600 - 30 * std::cos(b), 8.106f, "arrow");
    }
    // Fast: at the full frame time, and the pointer at 7 pi / 12.
    Click(kFastX, kFastY);
    Frame(0.2f);
    // The angle goes on from 0.1 and takes the whole 0.2; changing the speed does not start it
    // again.
    EXPECT_NEAR(clock.GetArrowAngle(), 0.3f, 1e-6f);
    EXPECT_NEAR(clock.GetPointerAngle(), 7.0f * kPi / 12.0f, 1e-6f);
    // A frame of two seconds leaves the arrows inside one sector.
    Frame(2.0f);
    EXPECT_GE(clock.GetArrowAngle(), 0.0f);
    EXPECT_LT(clock.GetArrowAngle(), kPi / 6.0f);
    // The angle wraps at pi / 6 = 0.524, the distance between two arrows, so each arrow lands
    // where its neighbour stood. Here 0.3 + 2.0 = 2.3, less four times 0.524, leaves about 0.206.
    EXPECT_NEAR(clock.GetArrowAngle(), std::fmod(std::fmod(0.3f, kPi / 6) + 2.0f, kPi / 6.0f), 1e-5f);
    // Frame times that are no time at all move nothing.
    const float before = clock.GetArrowAngle();
    // A NaN or infinity added to the angle even once would stay in it for good, so such frame
    // times have to be rejected before the sum.
    for (float bad : {-1.0f, std::nanf(""), INFINITY})
        Frame(bad);
    EXPECT_EQ(clock.GetArrowAngle(), before);
}

TEST_F(HudDialsTest, PausedTheFaceGreysWithThePulseAndThePointerBlinksOverThePauseSector) {
    Start();
    CClockPanel& clock = *screen_->GetClockPanel();
    Frame(0.2f);
    // The arrows have run for 0.2 s at half speed by now, so this is 0.1.
    const float running = clock.GetArrowAngle();
    Click(kPauseX, kPauseY);
    EXPECT_TRUE(shell_.paused);
    EXPECT_EQ(LastSound(), "buttons\\battle\\clock.wav");
    struct Case {
        float dt;
        bool pointerShown;
    };
    // The phase runs on from 0.2: 0.4, 0.7, 0.05 (past the second), 0.6.
    float phase = 0.2f;
    // The phase goes on counting seconds while the game is paused and wraps at 1. The pointer is
    // hidden in the first half of each second and shown in the second half.
    for (const Case& c : {Case{0.2f, false}, Case{0.3f, true}, Case{0.35f, false}, Case{0.55f, true}}) {
        Frame(c.dt);
        phase = std::fmod(phase + c.dt, 1.0f);
        ASSERT_NEAR(clock.GetPhase(), phase, 1e-5f);
        // The pulse swings between 0.4 and 1. The face takes 1.4 less the pulse, so it is
        // brightest when the pulse is darkest: at phase 0.4 the pulse is 0.457 and the face 0.943.
        const float pulse = 0.7f + 0.3f * std::cos(2.0f * kPi * phase);
        EXPECT_NEAR(clock.GetSprite(CClockPanel::kFace)->colour[0], 1.4f - pulse, 1e-5f) << phase;
        EXPECT_NEAR(clock.GetPointerAngle(), 11.0f * kPi / 12.0f, 1e-6f);
        EXPECT_EQ(clock.GetSprite(CClockPanel::kPointer)->visible, c.pointerShown ? 1 : 0) << phase;
        // The arrows stand still.
        EXPECT_EQ(clock.GetArrowAngle(), running);
    }
    // A second click resumes; the arrows go on from where they stood.
    Click(kPauseX, kPauseY);
    EXPECT_FALSE(shell_.paused);
    Frame(0.1f);
    // Only the new 0.1 s counts, at half speed; the time spent paused is not made up.
    EXPECT_NEAR(clock.GetArrowAngle(), running + 0.05f, 1e-6f);
    EXPECT_EQ(shell_.pauseCalls, (std::vector<bool>{true, false}));
}

TEST_F(HudDialsTest, SpeedSectorsSetTheTickLengthAndResumeOnlyInSinglePlayerGames) {
    Start();
    CClockPanel& clock = *screen_->GetClockPanel();
    struct Case {
        bool network, paused;
        int x, y;
        const char* tick; // none: nothing changes
        bool fast, resumed;
    };
    // The cases share one screen, so the speed carries over. The third one leaves the clock fast,
    // and both network cases must find it still fast after a click on normal. The tick of 27 is
    // about half of 55.
    for (const Case& c : {Case{false, false, kFastX, kFastY, "tick 27", true, false},
                          Case{false, true, kNormalX, kNormalY, "tick 55", false, true},
                          Case{false, true, kFastX, kFastY, "tick 27", true, true},
                          Case{true, false, kNormalX, kNormalY, nullptr, true, false},
                          Case{true, true, kNormalX, kNormalY, nullptr, true, false}}) {
        world_.network = c.network;
        shell_.paused = c.paused;
        shell_.pauseCalls.clear();
        world_.log.clear();
        // Counted before the click, since the requests pile up over the cases; only a change of
        // speed may add one sound.
        const std::size_t sounds = sounds_.GetRequests().size();
        Click(c.x, c.y);
        EXPECT_EQ(LogLines("tick"), c.tick ? std::vector<std::string>{c.tick} : std::vector<std::string>{})
            << c.network << c.paused;
        EXPECT_EQ(clock.IsFast(), c.fast);
        EXPECT_EQ(ui_.hudPanelValue[2], c.fast ? 1 : 0);
        EXPECT_EQ(shell_.pauseCalls, c.resumed ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(sounds_.GetRequests().size(), sounds + (c.tick ? 1u : 0u));
        // The press and release were the panel's: no order reached the world.
        EXPECT_TRUE(LogLines("move").empty());
    }
    // In network games the speed sectors carry no tips; pausing is still offered.
    world_.network = true;
    // The screen is built again after the network flag is set, so its hot areas are made for a
    // network game.
    ui_.CloseAllScreens();
    Start();
    CClockPanel& net = *screen_->GetClockPanel();
    EXPECT_NE(net.GetHotArea(0)->GetTooltip(), nullptr);
    EXPECT_EQ(net.GetHotArea(1)->GetTooltip(), nullptr);
    EXPECT_EQ(net.GetHotArea(2)->GetTooltip(), nullptr);
    // The last case left the game paused, and a click would then resume it instead of pausing.
    shell_.paused = false;
    Click(kPauseX, kPauseY);
    EXPECT_TRUE(shell_.paused);
}

TEST_F(HudDialsTest, QuestNewsMakesTheCentreBlinkUntilTheQuestsAreOpened) {
    Start();
    CClockPanel& clock = *screen_->GetClockPanel();
    // Brings the phase to 0.4. The button has full colour without news, so the dimming seen later
    // is due to the news and not to the phase.
    Frame(0.4f);
    EXPECT_FLOAT_EQ(clock.GetSprite(CClockPanel::kQuestButton)->colour[0], 1.0f);
    world_.entries["quest q1"] = "The first quest";
    ui_.OnScriptVariable("q.zone.q1", 1.0f);
    EXPECT_TRUE(screen_->IsQuestNews());
    // A frame of no length lets the clock pick up the news while the phase stays at 0.4, where the
    // pulse is 0.457.
    Frame(0.0f);
    const float pulse = 0.7f + 0.3f * std::cos(2.0f * kPi * 0.4f);
    EXPECT_NEAR(clock.GetSprite(CClockPanel::kQuestButton)->colour[0], pulse, 1e-5f);
    // A release away from where the press was taken does nothing.
    ui_.OnLButtonDown(1, kQuestX, kQuestY);
    ui_.OnLButtonUp(0, 400, 300);
    EXPECT_TRUE(modals_.empty());
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    Click(kQuestX, kQuestY);
    EXPECT_EQ(modals_, std::vector<std::string>{"quest screen"});
    EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    // Opening the quests is what ends the news, so the next frame shows the button at full colour
    // again.
    EXPECT_FALSE(clock.IsQuestNews());
    Frame(0.0f);
    EXPECT_FLOAT_EQ(clock.GetSprite(CClockPanel::kQuestButton)->colour[0], 1.0f);
}

// ---- the posture dial ----

// A point inside posture sector n (radius 57, the sector's middle angle).
int SectorX(int n) {
    // The dial's centre is the screen's lower left corner and each sector is pi / 8 wide. For
    // sector 0 the middle angle is pi / 16, which gives the point (56, 589).
    return static_cast<int>(std::lround(57.0 * std::cos((2 * n + 1) * kPi / 16)));
}
int SectorY(int n) {
    return static_cast<int>(std::lround(600 - 57.0 * std::sin((2 * n + 1) * kPi / 16)));
}
// About 17 pixels from the corner, so inside the centre button and short of the sectors.
constexpr int kInitiativeX = 12, kInitiativeY = 588;

TEST_F(HudDialsTest, ThePostureDialFollowsTheSelectedHeroes) {
    Start();
    CPosturePanel& dial = *screen_->GetPosturePanel();
    ASSERT_EQ(dial.GetSprites().size(), 6u);
    ASSERT_EQ(dial.GetHotAreaCount(), 5u);
    // The initiative button comes first, so posture n belongs to hot area n + 1.
    EXPECT_EQ(dial.HotAreaAt(kInitiativeX, kInitiativeY), 0);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(dial.HotAreaAt(SectorX(n), SectorY(n)), n + 1) << n;
    struct Case {
        std::vector<int> selected; // places in the hero list
        int postures[3];
        int initiatives[3];
        int posture, initiative;
        float offset;
    };
    // A shown value of -1 means that nobody is selected, -2 that the selected heroes differ.
    // Posture and initiative are judged apart: in the last row all share posture 0 while the
    // initiative differs. The third row leaves out hero 0, whose other values must not count.
    const Case cases[] = {
        {{}, {2, 2, 2}, {1, 1, 1}, -1, -1, CPosturePanel::kUnknownOffset},
        {{0}, {3, 1, 1}, {1, 0, 0}, 3, 1, CPosturePanel::kOnOffset},
        {{1, 2}, {3, 1, 1}, {1, 0, 0}, 1, 0, CPosturePanel::kOffOffset},
        {{0, 1}, {3, 1, 1}, {1, 0, 0}, -2, -2, CPosturePanel::kUnknownOffset},
        {{0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 0, -2, CPosturePanel::kUnknownOffset},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            world_.units[11 + i].posture = c.postures[i];
            world_.units[11 + i].initiative = c.initiatives[i];
        }
        // Select cannot empty a selection, so this case needs a new screen that starts without
        // one.
        if (c.selected.empty()) {
            ui_.CloseAllScreens();
            Start(false);
        } else if (c.selected.size() == 1) {
            // Select takes an initializer list, which cannot be made from a vector, hence one
            // branch for each size.
            Select({c.selected[0]});
        } else if (c.selected.size() == 2) {
            Select({c.selected[0], c.selected[1]});
        } else {
            Select({c.selected[0], c.selected[1], c.selected[2]});
        }
        Frame(0.0f);
        // Fetched again for each case, because the first case replaces the screen and the dial
        // above went with the old one.
        CPosturePanel& d = *screen_->GetPosturePanel();
        EXPECT_EQ(d.GetShownPosture(), c.posture) << c.selected.size();
        EXPECT_EQ(d.GetShownInitiative(), c.initiative);
        EXPECT_FLOAT_EQ(d.GetInitiativeOffset(), c.offset);
        const CI3DFigure* pointer = d.GetSprite(CPosturePanel::kPointer);
        EXPECT_EQ(pointer->visible, c.posture >= 0 ? 1 : 0);
        if (c.posture >= 0) {
            // The pointer stands at the middle of its sector: posture 3 gives 7 pi / 16, so about
            // (14.2, 528.4).
            const float a = static_cast<float>(2 * c.posture + 1) * kPi / 16.0f;
            ExpectAt(pointer, 73 * std::cos(a), 600 - 73 * std::sin(a), 8, "pointer");
            EXPECT_NEAR(TurnOf(pointer), -a, 1e-4f);
        }
        // For -1 and -2 no sector matches, so all four stay dimmed at 0.7.
        for (int n = 0; n < 4; ++n)
            EXPECT_FLOAT_EQ(d.GetSprite(CPosturePanel::kFirstSector + n)->colour[0],
                            n == c.posture ? 1.0f : 0.7f);
    }
}

TEST_F(HudDialsTest, ASectorClickSetsThePostureOfEverySelectedHero) {
    Start();
    // Places 0 and 2 are heroes 11 and 13; hero 12 must get no order.
    Select({0, 2});
    world_.log.clear();
    Click(SectorX(3), SectorY(3));
    EXPECT_EQ(LogLines("posture"), (std::vector<std::string>{"posture 11 3", "posture 13 3"}));
    EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    // The click shows the new posture at once, without waiting for a frame. The frame below reads
    // the heroes again, so the 3 stays only if the orders reached them.
    EXPECT_EQ(screen_->GetPosturePanel()->GetShownPosture(), 3);
    Frame(0.0f);
    EXPECT_EQ(screen_->GetPosturePanel()->GetShownPosture(), 3);
    // With no hero selected nothing goes, but the pointer shows the sector
    // until the next frame hides it again.
    ui_.CloseAllScreens();
    // Opened without a selection, so the click has nobody to send an order to.
    Start(false);
    world_.log.clear();
    Click(SectorX(1), SectorY(1));
    EXPECT_TRUE(LogLines("posture").empty());
    EXPECT_EQ(screen_->GetPosturePanel()->GetShownPosture(), 1);
    EXPECT_EQ(screen_->GetPosturePanel()->GetSprite(CPosturePanel::kPointer)->visible, 1);
    Frame(0.0f);
    EXPECT_EQ(screen_->GetPosturePanel()->GetShownPosture(), -1);
    EXPECT_EQ(screen_->GetPosturePanel()->GetSprite(CPosturePanel::kPointer)->visible, 0);
    // Without a player client no order can go.
    Select({0});
    // Hero 11 is selected again, so only the missing client can be what holds the order back.
    world_.playerClient = false;
    world_.log.clear();
    Click(SectorX(0), SectorY(0));
    EXPECT_TRUE(LogLines("posture").empty());
}

TEST_F(HudDialsTest, TheInitiativeButtonTurnsItOnForAllUnlessAllHaveIt) {
    Start();
    struct Case {
        int initiatives[3];
        int sent;
    };
    // A mixed group is switched on, not flipped hero by hero. Only when all three have initiative
    // does the click send 0. Each order goes to the whole selection, even to heroes that already
    // have the value.
    for (const Case& c : {Case{{1, 0, 1}, 1}, Case{{1, 1, 1}, 0}, Case{{0, 0, 0}, 1}}) {
        for (int i = 0; i < 3; ++i)
            world_.units[11 + i].initiative = c.initiatives[i];
        Select({0, 1, 2});
        world_.log.clear();
        Click(kInitiativeX, kInitiativeY);
        const std::string m = std::to_string(c.sent);
        EXPECT_EQ(
            LogLines("initiative"),
            (std::vector<std::string>{"initiative 11 " + m, "initiative 12 " + m, "initiative 13 " + m}));
        // No frame has run since the click, so the button's own state and offset must have changed
        // with it.
        EXPECT_EQ(screen_->GetPosturePanel()->GetShownInitiative(), c.sent);
        EXPECT_FLOAT_EQ(screen_->GetPosturePanel()->GetInitiativeOffset(),
                        c.sent ? CPosturePanel::kOnOffset : CPosturePanel::kOffOffset);
        EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    }
}

TEST_F(HudDialsTest, AHeroTheWorldNoLongerHoldsSharesNoPostureOrInitiative) {
    // The second hero leaves the world while selected, before the screen's
    // next frame drops it from the list: the dial shows what the others
    // share, whichever order they were selected in, and the button toggles
    // from that.
    Start();
    CPosturePanel& dial = *screen_->GetPosturePanel();
    world_.units[11] = Hero(2, 1);
    world_.units[13] = Hero(2, 1);
    for (const std::initializer_list<int> order : {std::initializer_list<int>{1, 2}, {2, 1}, {0, 1, 2}}) {
        // Hero 12 is put back for each round, as the last one removed it. Its 0 and 0 differ from
        // the others' 2 and 1, so the dial would show -2 if the hero still counted.
        world_.units[12] = Hero(0, 0);
        Select(order);
        world_.units.erase(12);
        // Only the dial is updated. A whole frame would let the screen drop the hero from its list
        // first, and the case under test would be gone.
        dial.Update();
        EXPECT_EQ(dial.GetShownPosture(), 2) << order.size();
        EXPECT_EQ(dial.GetShownInitiative(), 1) << order.size();
    }
    world_.log.clear();
    Click(kInitiativeX, kInitiativeY);
    // The last round selected all three. The two heroes still in the world have initiative, so the
    // click turns it off, and the order names hero 12 as well because the selection still holds
    // it.
    EXPECT_EQ(LogLines("initiative"),
              (std::vector<std::string>{"initiative 11 0", "initiative 12 0", "initiative 13 0"}));
    EXPECT_EQ(dial.GetShownInitiative(), 0);
    // With no hero selected the button changes nothing it shows.
    ui_.CloseAllScreens();
    Start(false);
    world_.log.clear();
    Click(kInitiativeX, kInitiativeY);
    EXPECT_TRUE(LogLines("initiative").empty());
    EXPECT_EQ(screen_->GetPosturePanel()->GetShownInitiative(), CPosturePanel::kNoneSelected);
    EXPECT_FLOAT_EQ(screen_->GetPosturePanel()->GetInitiativeOffset(), CPosturePanel::kUnknownOffset);
}

// ---- the message log ----

TEST(MoneyFormatTest, OnlyOneIntegerConversionIsUsedAsAFormat) {
    struct Case {
        const char* format;
        std::int32_t amount;
        const char* shown;
    };
    // A text serves as a format only if it has exactly one plain %d or %i, with %% allowed beside
    // it. Anything else is shown as it stands, followed by a space and the amount. Passing an int
    // to %s or %n would be undefined behaviour, and even a width as in %5d is refused.
    const Case cases[] = {
        {"%d gold", 250, "250 gold"},
        {"%i", -7, "-7"},
        {"100%%: %i", 3, "100%: 3"},
        {"%s", 250, "%s 250"},
        {"%d %d", 250, "%d %d 250"},
        {"%n", 250, "%n 250"},
        {"gold", 5, "gold 5"},
        {"%5d", 5, "%5d 5"},
        {"50%", 5, "50% 5"},
        {"", 2147483647, " 2147483647"},
        {"%d", -2147483647 - 1, "-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMoneyText(c.format, c.amount), c.shown) << c.format;
}

TEST_F(HudDialsTest, TheStripSlidesWithEasingAndCarriesTheLogAlong) {
    Start();
    CMessageLogPanel& panel = *screen_->GetLogPanel();
    ScrollText& log = *screen_->GetLogControl();
    // Places the sprites without moving the slide, so the values below are those of a strip at
    // rest.
    Frame(0.0f);
    ASSERT_EQ(panel.GetHotAreaCount(), 4u);
    EXPECT_EQ(panel.GetSlide().offset, 0);
    ExpectAt(panel.GetSprite(CMessageLogPanel::kLogBackdrop), 400, 57.5f, 20, "backdrop");
    ExpectAt(panel.GetSprite(CMessageLogPanel::kArrow), 400, -52, 8.106f, "arrow");
    EXPECT_FLOAT_EQ(panel.GetSprite(CMessageLogPanel::kMessageTab)->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(panel.GetSprite(CMessageLogPanel::kPartyTab)->colour[0], 0.5f);
    Click(400, 10);
    EXPECT_EQ(LastSound(), "buttons\\battle\\sling.wav");
    // p = 0.25, 0.5 and 0.75 of the 0.3 s slide.
    struct Case {
        float p;
        int offset;
    };
    // The strip travels 95 pixels, by 2 p p in the first half and 1 - 2 (1 - p) (1 - p) in the
    // second, cut to whole pixels: 11, 47 and 83.
    for (const Case& c : {Case{0.25f, static_cast<int>(95 * 2 * 0.25f * 0.25f)},
                          Case{0.5f, static_cast<int>(95 * (1 - 2 * 0.5f * 0.5f))},
                          Case{0.75f, static_cast<int>(95 * (1 - 2 * 0.25f * 0.25f))}}) {
        Frame(0.075f);
        ASSERT_NEAR(panel.GetSlide().progress, c.p, 1e-5f);
        EXPECT_EQ(panel.GetSlide().offset, c.offset) << c.p;
        const float o = static_cast<float>(c.offset);
        ExpectAt(panel.GetSprite(CMessageLogPanel::kLogBackdrop), 400, 57.5f - o, 20, "backdrop");
        ExpectAt(panel.GetSprite(CMessageLogPanel::kTabBackdrop), 400, 10 - o, 20, "tab strip");
        ExpectAt(panel.GetSprite(CMessageLogPanel::kMessageTab), 200, 10 - o, 10, "message tab");
        ExpectAt(panel.GetSprite(CMessageLogPanel::kPartyTab), 230, 10 - o, 10, "party tab");
        ExpectAt(panel.GetSprite(CMessageLogPanel::kFrame), 400, 47.5f - o, 18, "frame");
        // The log is a separate control, so its bounds have to follow by the same offset or the
        // text would stay behind while its backdrop leaves.
        EXPECT_EQ(log.bounds.top, 25 - c.offset);
        EXPECT_EQ(log.bounds.bottom, 89 - c.offset);
        // The tabs move with the strip; the slide button stays.
        EXPECT_EQ(panel.GetHotArea(1)->offsetY, -c.offset);
        EXPECT_EQ(panel.GetHotArea(0)->offsetY, 0);
        // The arrow does not slide along: it stands at 83 from the first step of hiding.
        ExpectAt(panel.GetSprite(CMessageLogPanel::kArrow), 400, 83, 8.106f, "arrow of a hiding strip");
    }
    // Together with the three steps this is 0.425 s of a 0.3 s slide; the offset must stop at 95.
    Frame(0.2f);
    EXPECT_EQ(panel.GetSlide().offset, 95);
    EXPECT_FALSE(panel.GetSlide().sliding);
    // True here stands for a strip that is slid away, and false for one that is shown.
    EXPECT_TRUE(ui_.hudPanelOpen[2]);
    // Hidden, the tabs are out of reach; the slide button brings it back.
    EXPECT_EQ(panel.HotAreaAt(230, 10), -1);
    Click(400, 10);
    // One frame as long as the whole slide is enough to bring the strip back.
    Frame(0.3f);
    EXPECT_EQ(panel.GetSlide().offset, 0);
    EXPECT_FALSE(ui_.hudPanelOpen[2]);
    ExpectAt(panel.GetSprite(CMessageLogPanel::kArrow), 400, -52, 8.106f, "arrow of a shown strip");
}

TEST_F(HudDialsTest, ThePartyPageGroupsEqualItemsAndShowsTheMoney) {
    shell_.texts["format_money"] = "%d gold";
    world_.money = 120;
    // Equal names are added up in the order they first appear: 1 + 1 swords and 2 + 3 potions. The
    // arrows would pass the largest 32-bit number, so their count stops there instead of wrapping
    // to a negative one.
    world_.partyItems = {{"sword", 1},          {"potion", 2}, {"sword", 1},
                         {"arrow", 2147483647}, {"potion", 3}, {"arrow", 5}};
    Start();
    CMessageLogPanel& panel = *screen_->GetLogPanel();
    EXPECT_EQ(panel.GetPartyText(), "120 gold\nsword x2\npotion x5\narrow x2147483647\n");
    // Lines added while the party page shows appear on the message page
    // when it is shown again.
    Click(230, 10);
    EXPECT_EQ(panel.GetPage(), 1);
    EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    EXPECT_FLOAT_EQ(panel.GetSprite(CMessageLogPanel::kPartyTab)->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(panel.GetSprite(CMessageLogPanel::kMessageTab)->colour[0], 0.5f);
    panel.AddItemLine("Old Shield", false);
    panel.AddItemLine("Bent Sword", true);
    // An amount of 0 adds no line, so only the 30 shows up in the text below.
    panel.AddMoneyLine(0);
    panel.AddMoneyLine(30);
    EXPECT_EQ(panel.GetMessageText(), "Picked up: Old Shield\nBroken: Bent Sword\nPicked up: 30 gold\n");
    world_.money = 0;
    world_.partyItems = {{"potion", 1}};
    // The page is built again from the world. With no money left the first line is dropped
    // altogether instead of showing 0.
    panel.RefreshPartyList();
    EXPECT_EQ(panel.GetPartyText(), "potion x1\n");
    Click(200, 10);
    EXPECT_EQ(panel.GetPage(), 0);
    // The control holds its text as separate tokens, so the words are joined here and looked up
    // one at a time.
    std::string shown;
    for (const ScrollText::Token& t : screen_->GetLogControl()->GetTokens())
        if (t.kind == ScrollText::Token::kWord)
            shown += t.text + " ";
    EXPECT_NE(shown.find("Shield"), std::string::npos);
    EXPECT_NE(shown.find("30"), std::string::npos);
}

TEST_F(HudDialsTest, TheMessageTextKeepsItsLastPartCutAtALineStart) {
    Start();
    CMessageLogPanel& panel = *screen_->GetLogPanel();
    // With its line break each line is 100 characters long, so the length of the text tells
    // whether it was cut between two lines.
    const std::string line(99, 'x');
    for (int i = 0; i < 400; ++i)
        panel.AddLine(line + "\n");
    const std::string& text = panel.GetMessageText();
    EXPECT_LE(text.size(), CBattleScreen::kMaxLogText);
    // No more is dropped than needed: a gap of 100 or more would have had room for another line.
    EXPECT_GT(text.size(), CBattleScreen::kMaxLogText - 100);
    // A cut inside a line would leave a remainder here; the first character below shows that no
    // line break was left over at the front.
    EXPECT_EQ(text.size() % 100, 0u);
    EXPECT_EQ(text.front(), 'x');
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
