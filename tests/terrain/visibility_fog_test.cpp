/*
 * Tests the fog that is kept as a map of cells, each with a position, a value and an animation
 * phase. SetArea marks which cells are covered and creates the new ones, and each Segment call
 * moves the values, advances the phases and drops faded cells. Bounds and sprites are derived from
 * the cells left at that moment. The fixture seeds the shared random generator anew for every
 * test, so the scattered positions and phases are repeatable.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/random.h"
#include "terrain/visibility_fog.h"

namespace {

// A level surface at height 2 and a cell limit that tests can lower. The zero products add
// nothing, so every finite point gets the same height.
class FlatHost : public IVisibilityFogHost {
public:
    float GetSurfaceHeight(float x, float y) override { return x * 0.0f + y * 0.0f + height; }
    std::int64_t GetMapCellCount() override { return mapCells; }
    float height = 2.0f;
    std::int64_t mapCells = 1 << 20;
};

// Makes an area whose byte count matches its size, with every cell covered, or uncovered when
// `fill` is 0. A negative size must not be passed, as the product would turn into a huge vector
// length.
FogArea Grid(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, std::uint8_t fill = 1) {
    FogArea a;
    a.x0 = x0;
    a.y0 = y0;
    a.width = w;
    a.height = h;
    a.cells.assign(std::size_t(std::int64_t(w) * h), fill);
    return a;
}

class VisibilityFogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::uint32_t material[CRandom::kSize] = {};
        // The multiplication is unsigned and wraps modulo 2^32, giving the same seed material on
        // each run.
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = std::uint32_t(i * 2654435761u);
        SharedRandom().SeedWith(material);
    }
    FlatHost host;
    // Declared after the host, which must already exist when the fog is built from it.
    CVisibilityFog fog{host};
};

TEST_F(VisibilityFogTest, NewCellsSitNearTheirCentresOnTheSurface) {
    ASSERT_TRUE(fog.SetArea(Grid(10, 20, 2, 1)));
    ASSERT_EQ(fog.Cells().size(), 2u);
    for (const auto& [key, c] : fog.Cells()) {
        EXPECT_EQ(key, CVisibilityFog::Key(c.cellX, c.cellY));
        // Cells are half a unit apart and shifted by up to an eighth: cell 10 lies between x =
        // 4.875 and 5.125.
        EXPECT_NEAR(c.x, c.cellX * 0.5f, 0.125f + 1e-6f);
        EXPECT_NEAR(c.y, c.cellY * 0.5f, 0.125f + 1e-6f);
        // Surface height 2 plus half a unit.
        EXPECT_FLOAT_EQ(c.z, 2.5f);
        EXPECT_EQ(c.value, 0.0f);
        EXPECT_LT(c.phase, 15);
        EXPECT_EQ(c.covered, 1);
    }
    EXPECT_EQ(fog.Cells().begin()->second.cellY, 20);
}

TEST_F(VisibilityFogTest, ValuesRiseAndFadeByHalves) {
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 1, 1)));
    // Each tick halves the distance to 1: 0, 0.5, 0.75, 0.875.
    const float rising[] = {0.5f, 0.75f, 0.875f};
    for (float v : rising) {
        EXPECT_EQ(fog.Segment(1), 1);
        EXPECT_FLOAT_EQ(fog.Cells().begin()->second.value, v);
    }
    const std::uint8_t phase = fog.Cells().begin()->second.phase;
    const float x = fog.Cells().begin()->second.x;
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 1, 1, 0)));
    // Uncovered cells halve their value instead. The list stops at 0.0137 because another halving
    // gives about 0.0068, below the 0.01 at which a cell is dropped.
    const float fading[] = {0.4375f, 0.21875f, 0.109375f, 0.0546875f, 0.02734375f, 0.013671875f};
    for (float v : fading) {
        EXPECT_EQ(fog.Segment(1), 1);
        ASSERT_EQ(fog.Cells().size(), 1u);
        EXPECT_FLOAT_EQ(fog.Cells().begin()->second.value, v);
    }
    // Covered again while fading: the value rises from where it is, the
    // position and phase stay.
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 1, 1)));
    fog.Segment(1);
    EXPECT_FLOAT_EQ(fog.Cells().begin()->second.value, 1.0f - (1.0f - 0.013671875f) * 0.5f);
    EXPECT_EQ(fog.Cells().begin()->second.x, x);
    // Seven ticks have passed since the phase was noted, six fading and one rising; each adds one,
    // wrapping at 15.
    EXPECT_EQ(fog.Cells().begin()->second.phase, std::uint8_t((phase + 7) % 15));
}

TEST_F(VisibilityFogTest, FadedCellsGoAndTheFogGoesWhenNobodyHoldsIt) {
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 2, 1)));
    // A new cell taken out of the area before its first tick goes on it.
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 1, 1)));
    EXPECT_EQ(fog.Segment(1), 1);
    EXPECT_EQ(fog.Cells().size(), 1u);
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 1, 1, 0)));
    int ticks = 0;
    // The limit of 20 keeps the test from hanging if the cells never fade out.
    while (!fog.Cells().empty() && ticks < 20) {
        EXPECT_EQ(fog.Segment(2), 1);
        ++ticks;
    }
    // 0.5 fades below 0.01 on the sixth tick (1/128 < 0.01).
    EXPECT_EQ(ticks, 6);
    // With no cells left the argument decides: 2 keeps the fog alive, 1 ends it. While a cell
    // remained, 1 was enough to go on.
    EXPECT_EQ(fog.Segment(2), 1);
    EXPECT_EQ(fog.Segment(1), 0);
}

TEST_F(VisibilityFogTest, AreasOutsideTheCellRangeOrTheMapAreRefused) {
    // This cell must survive each refused area below, still covered, which shows that a refusal
    // changes nothing.
    ASSERT_TRUE(fog.SetArea(Grid(5, 5, 1, 1)));
    host.mapCells = 100;
    struct Case {
        const char* what;
        FogArea area;
    };
    FogArea mismatched = Grid(0, 0, 2, 2);
    mismatched.cells.pop_back();
    const Case cases[] = {
        {"negative x", Grid(-1, 0, 1, 1)},
        {"negative y", Grid(0, -1, 1, 1)},
        {"past 32767 in x", Grid(32767, 0, 2, 1)},
        {"past 32767 in y", Grid(0, 32767, 1, 2)},
        {"more cells than the map", Grid(0, 0, 11, 10)},
        {"bytes do not match", mismatched},
        {"negative width", Grid(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        FogArea area = c.area;
        // The width is changed only now, because Grid cannot build an area with a negative size.
        if (std::string(c.what) == "negative width")
            area.width = -1;
        EXPECT_FALSE(fog.SetArea(area)) << c.what;
        ASSERT_EQ(fog.Cells().size(), 1u) << c.what;
        EXPECT_EQ(fog.Cells().begin()->second.covered, 1) << c.what;
    }
    EXPECT_TRUE(fog.SetArea(Grid(32767, 32767, 1, 1)));
    EXPECT_EQ(fog.Cells().count(CVisibilityFog::Key(32767, 32767)), 1u);
    EXPECT_EQ(CVisibilityFog::Key(32767, 32767), 0x7FFF7FFF);
}

TEST_F(VisibilityFogTest, BoundsAreUsedOnlyWhileValid) {
    // 200 x 61 makes 12200 cells, enough to pass the count above which bounds are used.
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 200, 61)));
    ASSERT_GT(fog.Cells().size(), CVisibilityFog::kBoundedCells);
    EXPECT_TRUE(fog.PrepareBounds());
    EXPECT_NEAR(fog.BoundsCentre().z, 2.5f, 1e-5f);
    // All cells lie at z = 2.5, so the half height of 0.5 is pure margin. Its square is the 0.25
    // in the radius below.
    EXPECT_NEAR(fog.BoxHigh().z, 0.5f, 1e-5f);
    EXPECT_NEAR(fog.BoundsRadius(),
                std::sqrt(fog.BoxHigh().x * fog.BoxHigh().x + fog.BoxHigh().y * fog.BoxHigh().y + 0.25f),
                1e-3f);
    // The fog shrinks below the bound count, then cells are added outside
    // the old box: the stale bounds are not used.
    ASSERT_TRUE(fog.SetArea(Grid(0, 0, 10, 10, 0)));
    // These cells never had a tick while covered, so their value is still 0 and they go on the
    // first one.
    for (int t = 0; t < 8; ++t)
        fog.Segment(1);
    EXPECT_TRUE(fog.Cells().empty());
    ASSERT_TRUE(fog.SetArea(Grid(1000, 1000, 2, 2)));
    EXPECT_FALSE(fog.PrepareBounds());
    fog.ComputeBounds();
    EXPECT_TRUE(fog.PrepareBounds());
    // Cells 1000 and 1001 centre on 500 and 500.5, so the middle is 500.25; shifts of up to 0.125
    // stay within the tolerance.
    EXPECT_NEAR(fog.BoundsCentre().x, 500.25f, 0.2f);
}

TEST_F(VisibilityFogTest, SpritesCarryTheValueAsAlphaAndThePhaseAsFrame) {
    ASSERT_TRUE(fog.SetArea(Grid(3, 4, 1, 1)));
    fog.Segment(1);
    std::vector<FogSprite> sprites;
    fog.BuildSprites(sprites);
    ASSERT_EQ(sprites.size(), 1u);
    // One tick gives the value 0.5, which becomes alpha 0x80 over white.
    EXPECT_EQ(sprites[0].colour, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(sprites[0].size, 0.4f);
    EXPECT_EQ(sprites[0].frame, fog.Cells().begin()->second.phase);
    // Room for at least 4096 sprites is reserved even when there is only one.
    EXPECT_GE(sprites.capacity(), 4096u);
}

// Four frames make a row and v falls from 1 as rows go on. Frame 14 is column 2 of row 3: u from
// 0.5 to 0.75, v from 0.25 down to 0.
TEST(FogFrames, TheAtlasIsReadFromTheBottomRowUp) {
    struct Case {
        int frame;
        float u0, v0, u1, v1;
    };
    const Case cases[] = {{0, 0, 1, 0.25f, 0.75f},
                          {3, 0.75f, 1, 1, 0.75f},
                          {4, 0, 0.75f, 0.25f, 0.5f},
                          {14, 0.5f, 0.25f, 0.75f, 0}};
    for (const Case& c : cases) {
        float u0, v0, u1, v1;
        FogFrameRectangle(c.frame, u0, v0, u1, v1);
        EXPECT_FLOAT_EQ(u0, c.u0) << c.frame;
        EXPECT_FLOAT_EQ(v0, c.v0) << c.frame;
        EXPECT_FLOAT_EQ(u1, c.u1) << c.frame;
        EXPECT_FLOAT_EQ(v1, c.v1) << c.frame;
    }
}

} // namespace
