// The minimap's logic over a recording world and a real camera: the map's
// size from the map list, the clipped view polygon and the square map, the
// markers' places and colours, zoom, slide, and the clicks that move and turn
// the camera. No pictures or figures here: the meshes are drawn in
// minimap_panel_draw_test.cpp.
#include "ui/ingame/minimap_panel.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle_world_fake.h"
#include "minimap_world_fake.h"
#include "panel_fixture.h"
#include "render/camera.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"

namespace {

using minimaptest::FakeMinimapWorld;

class MinimapTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        InstallSoundManager(&sounds_);
        // A 10 x 10 sector zone: 320 world units a side, scale 1/160.
        world_.zones["z1"] = MinimapZone{10, 10, "z1map"};
        world_.camera = &camera_;
        camera_.Init();
        LookAt(160.0f, 160.0f);
    }
    void TearDown() override {
        panel_.reset();
        ui_.SetCaptureHandler(nullptr);
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    CMinimapPanel& Make(float zoom = 1.0f, bool hidden = false, CBattleScreen* screen = nullptr) {
        panel_ = std::make_unique<CMinimapPanel>(&ui_, screen, &world_);
        panel_->Init(zoom, hidden);
        return *panel_;
    }
    void LookAt(float x, float y) { camera_.MoveTarget(x, y); }
    void Frame(float seconds) {
        ui_.SetFrameSeconds(seconds);
        panel_->Update();
    }
    std::string LastSound() const {
        return sounds_.GetRequests().empty() ? std::string() : sounds_.GetRequests().back().name;
    }
    // The marker's centre: the mean of its corners (an arrowhead's fourth
    // corner repeats its third, so that one is taken from the tip).
    static std::pair<float, float> Centre(const CMinimapPanel::Marker& m) {
        float x = 0, y = 0;
        for (int i = 0; i < 4; ++i) {
            x += m.corners[static_cast<std::size_t>(2 * i)];
            y += m.corners[static_cast<std::size_t>(2 * i + 1)];
        }
        return {x / 4, y / 4};
    }

    FakeMinimapWorld world_;
    CCamera camera_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    std::unique_ptr<CMinimapPanel> panel_;
};

// ---- the map's size ----

TEST_F(MinimapTest, TheMapListGivesTheSizeAndAMissingOrEmptyZoneFallsBackToThirtyTwo) {
    struct Case {
        const char* what;
        bool listed;
        std::int32_t w, h;
        float width, height;
        const char* picture;
    };
    const Case cases[] = {
        {"listed", true, 10, 6, 320, 192, "z1map"},
        {"missing from the list", false, 10, 6, 32, 32, "battle00"},
        // A downloaded map pack may say 0 or less: the fallback, not an
        // infinite or negative scale.
        {"no sectors", true, 0, 0, 32, 32, "z1map"},
        {"negative width", true, -3, 4, 32, 128, "z1map"},
        {"negative height", true, 5, -1, 160, 32, "z1map"},
    };
    for (const Case& c : cases) {
        world_.zones.clear();
        if (c.listed)
            world_.zones["z1"] = MinimapZone{c.w, c.h, "z1map"};
        CMinimapPanel& p = Make(100.0f);
        EXPECT_EQ(p.GetWidth(), c.width) << c.what;
        EXPECT_EQ(p.GetHeight(), c.height) << c.what;
        const float size = std::max(c.width, c.height);
        EXPECT_EQ(p.GetSize(), size) << c.what;
        EXPECT_FLOAT_EQ(p.GetScale(), 2.0f / size) << c.what;
        EXPECT_FLOAT_EQ(p.GetMaxZoom(), 0.05f * size) << c.what;
        EXPECT_GE(p.GetMaxZoom(), 1.0f) << c.what;
        // The start zoom is cut to the zone's limit.
        EXPECT_FLOAT_EQ(p.GetZoom(), 0.05f * size) << c.what;
        EXPECT_EQ(p.GetMapPicture(), c.picture) << c.what;
    }
}

TEST_F(MinimapTest, ASavedZoomIsBroughtWithinOneAndTheZonesLimit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {{3.0f, 3.0f}, {0.25f, 1.0f}, {-2.0f, 1.0f},
                                             {nan, 1.0f},  {inf, 1.0f},   {40.0f, 16.0f}};
    for (const auto& [start, zoom] : cases)
        EXPECT_FLOAT_EQ(Make(start).GetZoom(), zoom) << start;
}

// ---- the view ----

TEST_F(MinimapTest, AtZoomOneTheCircleAndTheSquareLineUpAndZoomingEnlargesOnlyTheCircle) {
    CMinimapPanel& p = Make(1.0f);
    EXPECT_EQ(p.GetCentreX(), 160.0f);
    EXPECT_EQ(p.GetCentreY(), 160.0f);
    // Inside the zone nothing is clipped: the outline's 16 points.
    ASSERT_EQ(p.GetPolygonSize(), 16);
    const float s = p.GetScale();
    for (float zoom : {1.0f, 2.0f}) {
        Make(zoom);
        for (int i = 0; i < 16; ++i) {
            const float X = panel_->GetPolygon()[static_cast<std::size_t>(2 * i)];
            const float Y = panel_->GetPolygon()[static_cast<std::size_t>(2 * i + 1)];
            // Where the point stands on the screen, in map units...
            const float ox = panel_->GetOutline()[static_cast<std::size_t>(2 * i)];
            const float oy = panel_->GetOutline()[static_cast<std::size_t>(2 * i + 1)];
            // ...the square map shows the world point (ox / s + cx, cy - oy / s).
            const float squareX = ox / s + 160.0f, squareY = 160.0f - oy / s;
            if (zoom == 1.0f) {
                EXPECT_NEAR(X, squareX, 1e-3f) << i;
                EXPECT_NEAR(Y, squareY, 1e-3f) << i;
            } else {
                // Zoomed, the circle shows half the distance from the centre.
                EXPECT_NEAR(X - 160.0f, (squareX - 160.0f) / 2.0f, 1e-3f) << i;
                EXPECT_NEAR(Y - 160.0f, (squareY - 160.0f) / 2.0f, 1e-3f) << i;
            }
        }
        // The square is the whole zone at zoom 1 whatever the zoom.
        EXPECT_TRUE(panel_->IsSquareShown());
        const std::array<float, 4> whole{-1.0f, 1.0f, 1.0f, -1.0f};
        EXPECT_EQ(panel_->GetSquareCorners(), whole);
    }
    // At zoom 1 the rim covers 0.4 of the zone's size.
    Make(1.0f);
    EXPECT_NEAR(panel_->GetPolygon()[0] - 160.0f, 0.4f * 320.0f, 1e-3f);
}

TEST_F(MinimapTest, NearAnEdgeTheCircleIsClippedToTheZoneAndTheSquareShrinks) {
    struct Case {
        const char* what;
        float x, y;
        bool circle;
        std::array<float, 4> square; // left, top, right, bottom
        bool squareShown;
    };
    const float s = 2.0f / 320.0f;
    const Case cases[] = {
        {"south-west corner", 10, 20, true, {-10 * s, 20 * s, 1, -1}, true},
        {"north-east corner", 300, 310, true, {-1, 1, 20 * s, -10 * s}, true},
        {"far outside", -500, -500, false, {1, -1, 1, -1}, false},
    };
    for (const Case& c : cases) {
        LookAt(c.x, c.y);
        CMinimapPanel& p = Make(1.0f);
        const int n = p.GetPolygonSize();
        if (!c.circle) {
            EXPECT_EQ(n, 0) << c.what;
        } else {
            ASSERT_GE(n, 3) << c.what;
            float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
            for (int i = 0; i < n; ++i) {
                const float X = p.GetPolygon()[static_cast<std::size_t>(2 * i)];
                const float Y = p.GetPolygon()[static_cast<std::size_t>(2 * i + 1)];
                minX = std::min(minX, X), maxX = std::max(maxX, X);
                minY = std::min(minY, Y), maxY = std::max(maxY, Y);
            }
            // Inside the zone, reaching its edges where the circle crossed them.
            EXPECT_GE(minX, 0.0f) << c.what;
            EXPECT_GE(minY, 0.0f) << c.what;
            EXPECT_LE(maxX, 320.0f) << c.what;
            EXPECT_LE(maxY, 320.0f) << c.what;
            if (c.x < 160) {
                EXPECT_EQ(minX, 0.0f) << c.what;
                EXPECT_EQ(minY, 0.0f) << c.what;
            } else {
                EXPECT_EQ(maxX, 320.0f) << c.what;
                EXPECT_EQ(maxY, 320.0f) << c.what;
            }
        }
        EXPECT_EQ(p.IsSquareShown(), c.squareShown) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p.GetSquareCorners()[static_cast<std::size_t>(i)],
                        c.square[static_cast<std::size_t>(i)], 1e-5f)
                << c.what << " " << i;
    }
}

TEST_F(MinimapTest, TheHeadingFollowsTheCameraAndWithoutACameraTheViewStays) {
    // Looking straight down: no heading in the ground plane, north.
    camera_.SetLocalOrientation(kIdentityQuaternion);
    CMinimapPanel& p = Make();
    EXPECT_EQ(p.GetHeadingX(), 0.0f);
    EXPECT_EQ(p.GetHeadingY(), 1.0f);
    // Turned: the heading is the camera's Z axis flattened.
    Quaternion q;
    QuaternionFromAxisAngle(q, Vector3{1.0f, 0.0f, 0.0f}, -0.5f);
    camera_.SetLocalOrientation(q);
    Vector3 z;
    QuaternionAxisZ(z, q);
    ASSERT_GT(z.x * z.x + z.y * z.y, 0.01f);
    Frame(0.0f);
    const float len = std::sqrt(z.x * z.x + z.y * z.y);
    EXPECT_NEAR(p.GetHeadingX(), z.x / len, 1e-6f);
    EXPECT_NEAR(p.GetHeadingY(), z.y / len, 1e-6f);
    EXPECT_NEAR(p.GetHeadingX() * p.GetHeadingX() + p.GetHeadingY() * p.GetHeadingY(), 1.0f, 1e-5f);
    // The camera goes: centre and heading keep their last values.
    const float hx = p.GetHeadingX(), hy = p.GetHeadingY();
    world_.camera = nullptr;
    LookAt(10, 10);
    Frame(0.1f);
    EXPECT_EQ(p.GetCentreX(), 160.0f);
    EXPECT_EQ(p.GetHeadingX(), hx);
    EXPECT_EQ(p.GetHeadingY(), hy);
}

// ---- markers ----

TEST_F(MinimapTest, UnitsShowAsArrowheadsColouredByHeroHostilityAndTheSpecialZone) {
    battletest::FakeBattleWorld battle;
    battle.records = {{11, false}};
    battle.units[11].position = {160, 160, 0};
    // The hero is of side 3: hostility is read against bit 3.
    const std::uint32_t bit = 1u << 3;
    struct Case {
        std::int32_t key;
        MinimapUnit unit;
        bool present;
        bool shown;
        int colour;
    };
    auto unit = [](float x, float y, bool dead, int side, std::uint32_t enemies, std::uint32_t targets) {
        MinimapUnit u;
        u.position = {x, y, 0};
        u.yAxis = {0, 1, 0};
        u.dead = dead;
        u.side = side;
        u.enemySides = enemies;
        u.targetMask = targets;
        return u;
    };
    const Case cases[] = {
        {11, unit(160, 160, false, 3, 0, ~0u), true, true, 0},          // the hero
        {20, unit(170, 160, false, 5, bit, ~0u), true, true, 2},        // hostile to the player
        {21, unit(150, 160, false, 5, bit, ~bit), true, true, 1},       // may not target the player
        {22, unit(160, 170, false, 5, 1u << 4, ~0u), true, true, 1},    // hostile to another side
        {23, unit(160, 150, true, 5, bit, ~0u), true, false, 0},        // dead
        {24, unit(160, 150, false, 5, bit, ~0u), false, false, 0},      // not in the client world
        {25, unit(160 + 120, 160, false, 5, bit, ~0u), true, false, 0}, // outside 0.56
        {666666, unit(165, 165, false, 5, 0, ~0u), true, true, 1},      // not in "gz20g"
    };
    for (const Case& c : cases) {
        world_.visible.push_back(c.key);
        if (c.present)
            world_.units[c.key] = c.unit;
    }
    // The screen's heroes come as the client world brings them.
    auto colours = [&] {
        CBattleScreen screen(&ui_, battle, nullptr);
        screen.SetMinimapWorld(&world_);
        screen.Init();
        screen.OnHeroAdded(11);
        EXPECT_EQ(screen.GetHeroes(), std::vector<std::int32_t>{11});
        CMinimapPanel* p = screen.GetMinimapPanel();
        std::vector<CMinimapPanel::Marker> markers;
        if (p == nullptr)
            return markers;
        p->Update();
        for (int i = 0; i < p->GetMarkerCount(); ++i)
            markers.push_back(p->GetMarker(i));
        screen.Release();
        return markers;
    };
    std::vector<CMinimapPanel::Marker> markers = colours();
    ASSERT_EQ(markers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CMinimapPanel::Marker& m = markers[i];
        EXPECT_EQ(m.shown, cases[i].shown) << cases[i].key;
        if (!m.shown) {
            for (float v : m.corners)
                EXPECT_EQ(v, 0.0f) << cases[i].key;
            continue;
        }
        EXPECT_EQ(m.colour, cases[i].colour) << cases[i].key;
    }
    // In "gz20g" the special unit counts as hostile; a hero stays a hero.
    world_.zone = "gz20g";
    world_.zones["gz20g"] = MinimapZone{10, 10, "z1map"};
    markers = colours();
    ASSERT_EQ(markers.size(), std::size(cases));
    EXPECT_EQ(markers[7].colour, 2);
    EXPECT_EQ(markers[0].colour, 0);
    EXPECT_EQ(markers[1].colour, 2);
    EXPECT_EQ(markers[2].colour, 1);
}

TEST_F(MinimapTest, AnArrowheadPointsTheWayTheUnitFaces) {
    // The unit faces -y of its orientation: y axis (0, -1) faces north (up).
    struct Case {
        Vector3 yAxis;
        float fx, fy; // the tip's way in map units (y down)
    };
    const Case cases[] = {
        {{0, -1, 0}, 0, -1},      {{0, 1, 0}, 0, 1},
        {{1, 0, 0}, -1, 0},       {{0, 0, 1}, 0, 1}, // no way in the ground plane: down
        {{3, 4, 0}, -0.6f, 0.8f},
    };
    for (const Case& c : cases) {
        world_.visible = {30};
        MinimapUnit u;
        u.position = {176, 144, 0}; // 0.1 right and 0.1 down of the centre
        u.yAxis = c.yAxis;
        world_.units[30] = u;
        CMinimapPanel& p = Make(1.0f);
        ASSERT_EQ(p.GetMarkerCount(), 1);
        const CMinimapPanel::Marker& m = p.GetMarker(0);
        ASSERT_TRUE(m.shown);
        const float x = 0.1f, y = 0.1f;
        EXPECT_NEAR(m.corners[0], x + 0.07f * c.fx, 1e-5f);
        EXPECT_NEAR(m.corners[1], y + 0.07f * c.fy, 1e-5f);
        // The back corners: the way turned by +-135 degrees, 0.04 out.
        const float r = 0.70710678f;
        const float b1x = -r * c.fx - r * c.fy, b1y = r * c.fx - r * c.fy;
        const float b2x = -r * c.fx + r * c.fy, b2y = -r * c.fx - r * c.fy;
        EXPECT_NEAR(m.corners[2], x + 0.04f * b1x, 1e-5f);
        EXPECT_NEAR(m.corners[3], y + 0.04f * b1y, 1e-5f);
        EXPECT_NEAR(m.corners[4], x + 0.04f * b2x, 1e-5f);
        EXPECT_NEAR(m.corners[5], y + 0.04f * b2y, 1e-5f);
        // The fourth corner repeats the third: one triangle only.
        EXPECT_EQ(m.corners[6], m.corners[4]);
        EXPECT_EQ(m.corners[7], m.corners[5]);
    }
}

TEST_F(MinimapTest, LightsExitsAndListedObjectsShowInTheCircleOrInTheSquaresCorners) {
    // Zoom 2 over the 320 zone: zoomed x = dx / 80, unzoomed x = dx / 160.
    struct Case {
        const char* what;
        float dx, dy;
        bool shown;
        float x, y;
    };
    const Case cases[] = {
        {"inside the circle", 60, 0, true, 0.75f, 0},
        {"on the circle's limit", 0, -61.9677f, true, 0, 0.774597f},
        {"past the circle, too near for the corners", 64, 0, false, 0, 0},
        {"in a corner of the square", 136, 0, true, 0.85f, 0},
        {"diagonal corner", 100, 100, true, 0.625f, -0.625f},
        {"past the square", 156, 0, false, 0, 0},
    };
    world_.network = true;
    for (const Case& c : cases) {
        const Vector3 p{160 + c.dx, 160 + c.dy, 0};
        world_.lights = {p};
        world_.exits = {{"none", p}, {"gz02", p}, {"NoNe", p}};
        world_.objects[40] = p;
        world_.listed = {40, 41};
        CMinimapPanel& panel = Make(2.0f);
        // The light, one exit, the listed object, the missing one.
        ASSERT_EQ(panel.GetMarkerCount(), 4) << c.what;
        const int colours[3] = {3, 1, 0};
        for (int i = 0; i < 3; ++i) {
            const CMinimapPanel::Marker& m = panel.GetMarker(i);
            EXPECT_EQ(m.shown, c.shown) << c.what << " " << i;
            if (!m.shown)
                continue;
            EXPECT_EQ(m.colour, colours[i]) << c.what;
            const auto [x, y] = Centre(m);
            EXPECT_NEAR(x, c.x, 1e-4f) << c.what << " " << i;
            EXPECT_NEAR(y, c.y, 1e-4f) << c.what << " " << i;
        }
        // Squares 0.03 out, the diamond 0.04 along the axes.
        if (c.shown) {
            const CMinimapPanel::Marker& square = panel.GetMarker(0);
            EXPECT_NEAR(square.corners[2] - square.corners[0], 0.0f, 1e-6f);
            EXPECT_NEAR(square.corners[6] - square.corners[0], 0.06f, 1e-5f);
            EXPECT_NEAR(square.corners[7] - square.corners[1], 0.06f, 1e-5f);
            const CMinimapPanel::Marker& diamond = panel.GetMarker(2);
            EXPECT_NEAR(diamond.corners[1], c.y - 0.04f, 1e-5f);
            EXPECT_NEAR(diamond.corners[2], c.x - 0.04f, 1e-5f);
        }
        EXPECT_FALSE(panel.GetMarker(3).shown) << c.what;
    }
    // Outside network games the listed objects are not marked.
    world_.network = false;
    EXPECT_EQ(Make(2.0f).GetMarkerCount(), 2);
}

// ---- zoom, slide and clicks ----

TEST_F(MinimapTest, HeldZoomButtonsZoomWithinTheLimitsAndTheWheelOnlyOverTheSlideButton) {
    CMinimapPanel& p = Make(2.0f);
    p.OnLButtonDown(1, 790, 115);
    EXPECT_TRUE(p.handled);
    EXPECT_EQ(p.GetZoomHeld(), CMinimapPanel::kZoomInHeld);
    EXPECT_EQ(ui_.GetCaptureHandler(), &p);
    EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    Frame(1.0f);
    EXPECT_FLOAT_EQ(p.GetZoom(), 5.0f);
    Frame(2.0f); // 31.25: held at the zone's 16
    EXPECT_FLOAT_EQ(p.GetZoom(), 16.0f);
    // Released anywhere: the hold ends, nothing else.
    ui_.OnLButtonUp(0, 100, 500);
    EXPECT_EQ(p.GetZoomHeld(), CMinimapPanel::kZoomNone);
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(p.GetZoom(), 16.0f);
    p.OnLButtonDown(1, 790, 145);
    EXPECT_EQ(p.GetZoomHeld(), CMinimapPanel::kZoomOutHeld);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(p.GetZoom(), 6.4f);
    Frame(3.0f);
    EXPECT_FLOAT_EQ(p.GetZoom(), 1.0f);
    ui_.OnLButtonUp(0, 790, 145);
    // The wheel: a notch of 1,200 is a factor of 2.5, over the slide button only.
    struct Case {
        int x, y, delta;
        int result;
        float zoom;
    };
    const Case cases[] = {
        {790, 15, 1200, 1, 2.5f},  {790, 15, 600, 1, 2.5f * std::sqrt(2.5f)},
        {790, 15, -6000, 1, 1.0f}, {700, 80, 1200, 1, 1.0f},
        {100, 500, 1200, 0, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.OnMouseWheel(0, c.delta, c.x, c.y), c.result) << c.x << "," << c.delta;
        EXPECT_NEAR(p.GetZoom(), c.zoom, 1e-4f) << c.x << "," << c.delta;
    }
    for (int i = 0; i < 5; ++i)
        p.OnMouseWheel(0, 1200, 790, 15);
    EXPECT_FLOAT_EQ(p.GetZoom(), 16.0f);
}

TEST_F(MinimapTest, TheSlideEasesOutInThreeTenthsOfASecondAndBack) {
    CMinimapPanel& p = Make();
    EXPECT_FALSE(p.IsHidden());
    Frame(0.5f); // the first update places the panel
    EXPECT_FALSE(p.GetSlide().sliding);
    p.OnLButtonDown(1, 790, 15);
    ui_.OnLButtonUp(0, 790, 15);
    EXPECT_EQ(LastSound(), "buttons\\battle\\sling.wav");
    EXPECT_TRUE(p.IsHidden());
    EXPECT_TRUE(ui_.hudPanelOpen[CMinimapPanel::kHudSlot]);
    const int offsets[] = {22, 90, 157, 180};
    for (int offset : offsets) {
        Frame(0.075f);
        EXPECT_EQ(p.GetSlide().offset, offset);
        EXPECT_EQ(p.GetHotArea(CMinimapPanel::kAreaPanel)->offsetX, offset);
        EXPECT_EQ(p.GetHotArea(CMinimapPanel::kAreaCircle)->offsetX, offset);
        // The show/hide button stays where it is.
        EXPECT_EQ(p.GetHotArea(CMinimapPanel::kAreaSlide)->offsetX, 0);
    }
    EXPECT_FALSE(p.GetSlide().sliding);
    // The key brings it back.
    p.ToggleSlide();
    EXPECT_FALSE(ui_.hudPanelOpen[CMinimapPanel::kHudSlot]);
    Frame(0.15f);
    EXPECT_EQ(p.GetSlide().offset, 90);
    Frame(0.15f);
    EXPECT_EQ(p.GetSlide().offset, 0);
    // A panel started hidden stands out of the screen.
    EXPECT_EQ(Make(1.0f, true).GetSlide().offset, 180);
}

TEST_F(MinimapTest, ClicksOnTheMapMoveTheCameraInsideTheZoneAndNorthTurnsIt) {
    CMinimapPanel& p = Make(2.0f);
    camera_.FollowKey(5);
    camera_.SetFollowView(true);
    auto click = [&](int x, int y) {
        p.handled = false;
        p.OnLButtonDown(1, x, y);
        const bool down = p.handled;
        ui_.OnLButtonUp(0, x, y);
        return down && p.handled;
    };
    // The circle, zoomed: 40 pixels right is 0.5 map units, 40 world units at zoom 2.
    EXPECT_TRUE(click(740, 80));
    EXPECT_EQ(camera_.GetFollowedKey(), -1);
    EXPECT_EQ(camera_.GetFlags() & CCamera::kFlagFollowView, 0);
    EXPECT_FLOAT_EQ(camera_.GetTarget().x, 200.0f);
    EXPECT_FLOAT_EQ(camera_.GetTarget().y, 160.0f);
    // The square's corner outside the circle, unzoomed: 75 pixels are 150 world units.
    LookAt(160, 160);
    Frame(0.0f);
    EXPECT_TRUE(click(775, 150));
    EXPECT_FLOAT_EQ(camera_.GetTarget().x, 160.0f + 75.0f * 2.0f);
    EXPECT_FLOAT_EQ(camera_.GetTarget().y, 160.0f - 70.0f * 2.0f);
    // Outside the zone's bounds the click is only taken.
    LookAt(10, 10);
    camera_.FollowKey(7);
    Frame(0.0f);
    EXPECT_TRUE(click(640, 80));
    EXPECT_EQ(camera_.GetFollowedKey(), 7);
    EXPECT_FLOAT_EQ(camera_.GetTarget().x, 10.0f);
    // North: the camera's yaw goes to 0 and the button lights for half a second.
    camera_.SetYaw(1.0f);
    ASSERT_NE(camera_.GetYaw().w, 1.0f);
    EXPECT_TRUE(click(790, 85));
    EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    EXPECT_FLOAT_EQ(camera_.GetYaw().w, 1.0f);
    EXPECT_FLOAT_EQ(p.GetNorthHighlight(), 0.5f);
    Frame(0.3f);
    EXPECT_NEAR(p.GetNorthHighlight(), 0.2f, 1e-6f);
    Frame(0.3f);
    EXPECT_EQ(p.GetNorthHighlight(), 0.0f);
    // Beside the panel nothing is taken; over it a move is.
    EXPECT_FALSE(click(100, 500));
    p.handled = false;
    p.OnMouseMove(0, 100, 500);
    EXPECT_FALSE(p.handled);
    p.OnMouseMove(0, 630, 150);
    EXPECT_TRUE(p.handled);
    // A release the panel did not capture does nothing.
    p.handled = false;
    p.OnLButtonUp(0, 740, 80);
    EXPECT_FALSE(p.handled);
}

} // namespace
