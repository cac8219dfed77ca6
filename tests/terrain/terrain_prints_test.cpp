/*
 * Checks the blood, foot and fire prints left on the ground: where their corners and texture
 * coordinates fall, how they grow and fade tick by tick, which values they take from the database,
 * and how they are saved, loaded, laid on the ground and revealed. The fixture registers a
 * recording texture catalog, seeds the random numbers and reads a small database before a test
 * makes prints. A fake host supplies material, weather, light and edge fade, and tests change its
 * fields between calls. Prints are either constructed directly, to look at one alone, or added
 * through the fixture's prints object, which looks up their values and ages them with Segment.
 */
#include <cmath>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "platform/runtime_rand.h"
#include "terrain/prints_database.h"
#include "terrain/terrain_prints.h"
#include "writers/prints_db_writer.h"

namespace {

using printswriter::Entry;
using printswriter::Values;

// Records the textures asked for and counts their holders.
class RecordingCatalog : public ITextureCatalog {
public:
    // Counts references without ever deleting itself. The catalog owns the handles, so a test can
    // still read a count of 0 after the prints are gone.
    class Handle : public ITextureHandle {
    public:
        void AddRef() override { ++refs; }
        void Release() override { --refs; }
        void SetName(const char* n) override { name = n; }
        bool IsLoaded() const override { return loaded; }
        int type = 0;
        int refs = 0;
        bool loaded = false;
        std::string name;
    };

    ITextureHandle* FindTexture(int type, const char* name) override {
        // Type and name must both match. A hit lets a second print share the handle of the first
        // instead of loading the texture again.
        for (auto& h : handles)
            if (h->type == type && h->name == name)
                return h.get();
        return nullptr;
    }
    ITextureHandle* RegisterTexture(int type) override {
        // Held by pointer because prints keep the raw addresses, which must stay valid when the
        // vector grows.
        handles.push_back(std::make_unique<Handle>());
        handles.back()->type = type;
        return handles.back().get();
    }
    int LoadTexture(ITextureHandle* texture) override {
        // The cast holds because the handles given out by this catalog are created as Handle in
        // RegisterTexture.
        auto* h = static_cast<Handle*>(texture);
        h->loaded = true;
        // Repeated loads are kept, so a texture loaded twice would show up as two entries.
        loads.push_back(h->name);
        return 1;
    }
    // Searches by name alone, so that a test can check the type itself.
    Handle* Named(const std::string& name) {
        for (auto& h : handles)
            if (h->name == name)
                return h.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<Handle>> handles;
    std::vector<std::string> loads;
};

// Gives the same answer at every position; a test changes the fields to move to another material
// or another weather.
class FakePrintsHost : public IPrintsHost {
public:
    int GetMaterialAt(float, float) override { return material; }
    std::uint8_t GetEdgeFade(float, float) override { return edgeFade; }
    bool IsWeatherWet() override { return wet; }
    Vector3 GetLightColour() override { return light; }

    int material = 0;
    // Differs from the 255 that tests pass to constructors, so a print showing 200 must have got
    // it from the host.
    std::uint8_t edgeFade = 200;
    bool wet = false;
    // Three different channels, so that swapped colours would be noticed.
    Vector3 light{1.0f, 0.5f, 0.0f};
};

class TerrainPrintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTextureCatalog(&catalog);
        // A fixed seed makes the random turns the same in each run.
        RuntimeSeedRand(1);
        // Material 0: dry and wet; 1: no wet values; 2: opacity 0; 3: ticks 0.
        const std::vector<Entry> blood = {{"m0", Values{0.8f, 10, 20}, Values{0.4f, 6, 12}, {}},
                                          {"m1", Values{0.5f, 4, 4}, {}, {}},
                                          {"m2", Values{0.0f, 4, 4}, {}, {}},
                                          {"m3", Values{0.5f, 0, 4}, {}, {}}};
        // The second entry has 3 ticks but a lifetime of 0, which makes it unusable in dry weather
        // too.
        const std::vector<Entry> foot = {{"m0", Values{0.7f, 8, 8}, Values{0.3f, 5, 5}, {}},
                                         {"m1", Values{0.6f, 3, 0}, {}, {}}};
        // The opacity of 0.1 is there to be passed over: scorch prints take theirs from the
        // caller.
        const std::vector<Entry> fire = {{"m0", Values{0.1f, 9, 7}, Values{0.1f, 3, 2}, {}}};
        const std::vector<std::uint8_t> image = printswriter::PrintsImage(blood, foot, fire);
        // A fatal failure here makes googletest skip the test body, so no test runs with an unread
        // database.
        ASSERT_TRUE(database.ReadImage(image.data(), image.size()));
    }
    void TearDown() override {
        // The prints are dropped while the catalog that owns their texture handles is still
        // registered.
        prints.Clear();
        SetTextureCatalog(nullptr);
    }

    // Members are destroyed in reverse order, so prints, which refers to the host and the database
    // and holds handles of the catalog, has to stay last.
    RecordingCatalog catalog;
    FakePrintsHost host;
    CPrintsDatabase database;
    CTerrainPrints prints{host, &database};
};

TEST(PrintGeometry, CornersTurnWithTheDirection) {
    struct Case {
        float direction;
        float expected[4][2];
    };
    // Offsets from the centre (10, 20) with half length 2 and half width 1. A quarter turn takes
    // (x, y) to (-y, x), so the first corner moves from (2, -1) to (1, 2) and the corner order is
    // kept.
    const Case cases[] = {
        {0.0f, {{2, -1}, {-2, -1}, {-2, 1}, {2, 1}}},
        {kPrintQuarterTurn, {{1, 2}, {1, -2}, {-1, -2}, {-1, 2}}},
    };
    for (const Case& c : cases) {
        Vector3 corners[4];
        PrintCorners(10.0f, 20.0f, 3.0f, 2.0f, 1.0f, c.direction, corners);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, 10.0f + c.expected[i][0], 1e-5f) << c.direction << " corner " << i;
            EXPECT_NEAR(corners[i].y, 20.0f + c.expected[i][1], 1e-5f) << c.direction << " corner " << i;
            // Turning leaves the height alone, so z is compared more strictly than x and y, which
            // go through the rotation.
            EXPECT_FLOAT_EQ(corners[i].z, 3.0f);
        }
    }
}

TEST(PrintGeometry, UvTurnsOfTheFourLanesLandInTheCell) {
    // The corner uv pairs (0,0), (1,0), (1,1), (0,1) turned by k quarter
    // turns about the centre, then placed in the cell at (0.25, 0.5) of size
    // 0.25 x 0.125.
    const float in[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        for (int lane = 0; lane < 4; ++lane) {
            float u = in[lane][0];
            float v = in[lane][1];
            // Changes u and v in place. One turn of lane 0 takes (0, 0) to (1, 0), which lands at
            // 0.25 + 0.25 = 0.5 and 0.5 in the page.
            PlacePrintUv(u, v, float(k) * kPrintQuarterTurn, 0.25f, 0.5f, 0.25f, 0.125f);
            // A quarter turn maps (u, v) about the centre to (1 - v, u).
            float eu = in[lane][0];
            float ev = in[lane][1];
            for (int i = 0; i < k; ++i) {
                // The old u is kept because the new v needs it after u has been overwritten.
                const float t = eu;
                eu = 1.0f - ev;
                ev = t;
            }
            EXPECT_NEAR(u, 0.25f + eu * 0.25f, 1e-5f) << "turn " << k << " lane " << lane;
            EXPECT_NEAR(v, 0.5f + ev * 0.125f, 1e-5f) << "turn " << k << " lane " << lane;
        }
    }
}

TEST_F(TerrainPrintsTest, BloodCellCodesPickTheQuarterAndTheCell) {
    struct Case {
        std::uint32_t code;
        float u, v;
        std::uint32_t kind;
    };
    // The high half of the code picks a quarter of the page, which is also the blood kind, and the
    // low half one of four cells in it. In both, bit 0 steps along u and bit 1 along v: 0x30003
    // gives 0.5 + 0.25 = 0.75 both ways.
    const Case cases[] = {{0x00000, 0.0f, 0.0f, 0},   {0x00001, 0.25f, 0.0f, 0}, {0x00002, 0.0f, 0.25f, 0},
                          {0x00003, 0.25f, 0.25f, 0}, {0x10000, 0.5f, 0.0f, 1},  {0x20000, 0.0f, 0.5f, 2},
                          {0x30003, 0.75f, 0.75f, 3}};
    for (const Case& c : cases) {
        CBloodPrint p(1, 2, 0.5f, 1.0f, 0.8f, 10, 20, c.code, 0x01FFFFFF, false, 255);
        EXPECT_FLOAT_EQ(p.GetState().cellU, c.u) << c.code;
        EXPECT_FLOAT_EQ(p.GetState().cellV, c.v) << c.code;
        EXPECT_FLOAT_EQ(p.GetState().cellWidth, 0.25f);
        EXPECT_FLOAT_EQ(p.GetState().cellHeight, 0.25f);
        EXPECT_EQ(p.GetBloodKind(), c.kind) << c.code;
    }
}

TEST_F(TerrainPrintsTest, FootCellCodesPickColumnRowAndHalf) {
    struct Case {
        std::uint32_t code;
        float u, v;
    };
    // The low three bits are the column in steps of 0.125, the bits above them the row, and bit 16
    // selects the right half of the column. 0x1000F is column 7, row 1, right half: u = 0.875 +
    // 0.0625 = 0.9375 and v = 0.125.
    const Case cases[] = {{0x00000, 0.0f, 0.0f},    {0x00005, 0.625f, 0.0f},   {0x00008, 0.0f, 0.125f},
                          {0x10003, 0.4375f, 0.0f}, {0x0001F, 0.875f, 0.375f}, {0x1000F, 0.9375f, 0.125f}};
    for (const Case& c : cases) {
        CFootPrint p(0, 0, 1, 0.5f, 0, 0.5f, 5, 5, c.code, 0, true, -1, 255);
        EXPECT_FLOAT_EQ(p.GetState().cellU, c.u) << c.code;
        EXPECT_FLOAT_EQ(p.GetState().cellV, c.v) << c.code;
        EXPECT_FLOAT_EQ(p.GetState().cellWidth, 0.0625f);
        EXPECT_FLOAT_EQ(p.GetState().cellHeight, 0.125f);
    }
}

TEST_F(TerrainPrintsTest, RandomTurnsFollowTheRunTimeRand) {
    RuntimeSeedRand(7);
    const int r1 = RuntimeRand();
    const int r2 = RuntimeRand();
    const int r3 = RuntimeRand();
    // Seeding again replays the three numbers drawn above. The blood print uses the first two and
    // the fire print the third, so the order of the two constructors matters.
    RuntimeSeedRand(7);
    CBloodPrint blood(0, 0, 1, 1, 1, 10, 10, 0, 0, false, 255);
    CFirePrint fire(0, 0, 1, 1, 0, 1, 10, 10, 255);
    // The scaling turns a draw into 0 to 3. The largest draw, 32767, would give 4, and the
    // remainder folds that back to 0.
    EXPECT_FLOAT_EQ(blood.GetState().textureTurn, float((r1 * 4 / 32767) % 4) * kPrintQuarterTurn);
    // The direction is counted in thousandths of a radian; 6283 of them are just under a full
    // turn.
    EXPECT_FLOAT_EQ(blood.GetState().direction, float((r2 * 6283 / 32767) % 6283) * 0.001f);
    // One draw sets both the turn and the cell of a fire print: 3 means three quarter turns and
    // the cell at (0.5, 0.5).
    const int k = (r3 * 4 / 32767) % 4;
    EXPECT_FLOAT_EQ(fire.GetState().textureTurn, float(k) * kPrintQuarterTurn);
    EXPECT_FLOAT_EQ(fire.GetState().cellU, float(k & 1) * 0.5f);
    EXPECT_FLOAT_EQ(fire.GetState().cellV, float(k >> 1) * 0.5f);
    EXPECT_FLOAT_EQ(fire.GetState().cellWidth, 0.5f);
}

TEST_F(TerrainPrintsTest, BloodGrowsOverItsFirstTicksAndTurnsThirtyDegrees) {
    struct Case {
        int ticks;
        int growTicks;
        float growth;
    };
    // size 1 to final size 2.
    const Case cases[] = {
        {1, 0, 0.0f}, {2, 1, 1.0f}, {10, 5, 0.2f}, {90, 45, 1.0f / 45}, {200, 45, 1.0f / 45}};
    for (const Case& c : cases) {
        CBloodPrint p(0, 0, 1.0f, 2.0f, 1.0f, c.ticks, c.ticks, 0, 0, false, 255);
        EXPECT_EQ(p.GetGrowthTicksLeft(), c.growTicks) << c.ticks;
        EXPECT_FLOAT_EQ(p.GetState().growth, c.growth) << c.ticks;
        // Thirty degrees are shared out over the ticks, so a print with 10 ticks turns 3 degrees
        // at each, in radians.
        EXPECT_FLOAT_EQ(p.GetTurnPerTick(), float(30.0 / c.ticks * 3.14159265358979 / 180.0)) << c.ticks;
        // The starting direction is random, so it is kept here and just the change is checked.
        const float direction = p.GetState().direction;
        for (int t = 0; t < c.growTicks; ++t) {
            p.Segment();
            EXPECT_FALSE(p.IsBuilt());
        }
        EXPECT_NEAR(p.GetState().halfLength, c.growTicks ? 2.0f : 1.0f, 1e-4f) << c.ticks;
        EXPECT_NEAR(p.GetState().halfWidth, c.growTicks ? 2.0f : 1.0f, 1e-4f) << c.ticks;
        if (c.ticks > 1) {
            // Growth is over: the size stays.
            p.Segment();
            EXPECT_NEAR(p.GetState().halfLength, c.growTicks ? 2.0f : 1.0f, 1e-4f) << c.ticks;
            // One tick more than the growing ones, because turning goes on after the size has
            // settled: with 10 ticks that is 6 x 3 = 18 degrees.
            EXPECT_NEAR(p.GetState().direction - direction, p.GetTurnPerTick() * float(c.growTicks + 1),
                        1e-4f);
        }
    }
}

TEST_F(TerrainPrintsTest, OpacityFallsLinearlyToZeroOnTheLastTick) {
    struct Case {
        int ticks, lifetime;
        float base;
        std::vector<float> opacities; // after each tick
    };
    // Opacity after a tick is base x ticks left / lifetime. The first case gives 0.8 x 3 / 4 = 0.6
    // after one tick; the last gives 1.0 x 2 / 2 and is still at full strength.
    const Case cases[] = {
        {4, 4, 0.8f, {0.6f, 0.4f, 0.2f, 0.0f}},
        // Fewer ticks than lifetime: born partly faded.
        {2, 4, 1.0f, {0.25f, 0.0f}},
        {3, 2, 1.0f, {1.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        CFootPrint p(0, 0, 1, 1, 0, c.base, c.ticks, c.lifetime, 0, 0, true, -1, 255);
        // Drawn before its first tick it shows fully.
        EXPECT_FLOAT_EQ(p.GetOpacity(), 1.0f);
        EXPECT_EQ(p.DrawColour() >> 24, 255u);
        for (std::size_t t = 0; t < c.opacities.size(); ++t) {
            // Segment returns the ticks left, counted down before the opacity is worked out.
            EXPECT_EQ(p.Segment(), c.ticks - int(t) - 1);
            EXPECT_NEAR(p.GetOpacity(), c.opacities[t], 1e-6f)
                << c.ticks << "/" << c.lifetime << " tick " << t;
        }
    }
}

TEST_F(TerrainPrintsTest, DatabaseValuesFollowMaterialAndWeather) {
    struct Case {
        int material;
        bool wet;
        bool made;
        float opacity;
        int ticks;
    };
    // Material 1 in wet weather gets no print at all: missing wet values do not fall back to the
    // dry ones. Opacity 0, ticks 0, a material past the table and a negative one are refused as
    // well.
    const Case cases[] = {{0, false, true, 0.8f, 10}, {0, true, true, 0.4f, 6}, {1, false, true, 0.5f, 4},
                          {1, true, false, 0, 0},     {2, false, false, 0, 0},  {3, false, false, 0, 0},
                          {4, false, false, 0, 0},    {-1, false, false, 0, 0}};
    for (const Case& c : cases) {
        prints.Clear();
        host.material = c.material;
        host.wet = c.wet;
        prints.AddBloodPrint(5, 6, 1, 2, 0x10001, false);
        ASSERT_EQ(prints.BloodPrints().size(), c.made ? 1u : 0u) << c.material << " wet " << c.wet;
        // Nothing was made, and front() on an empty list is undefined.
        if (!c.made)
            continue;
        const CBloodPrint& p = prints.BloodPrints().front();
        EXPECT_FLOAT_EQ(p.GetState().baseOpacity, c.opacity);
        EXPECT_EQ(p.GetState().ticksLeft, c.ticks);
        EXPECT_EQ(p.GetState().edgeFade, 200);
        // Light (1, 0.5, 0) with alpha 1.
        EXPECT_EQ(p.GetState().colour, 0x01FF8000u);
        EXPECT_EQ(p.GetState().textureName, "bloodprints");
    }
}

TEST_F(TerrainPrintsTest, SettingsSwitchEachKindOff) {
    prints.bloodPrintsOn = false;
    prints.footPrintsOn = false;
    prints.firePrintsOn = false;
    prints.AddBloodPrint(0, 0, 1, 1, 0, false);
    // The switch is read when a print is added: the first blood print is lost for good and the
    // second, made after switching on, is the one counted below.
    prints.bloodPrintsOn = true;
    prints.AddBloodPrint(0, 0, 1, 1, 0x20000, false);
    EXPECT_EQ(prints.AddFootPrint(0, 0, 1, 1, 0, 0, 0, true, -1), -1);
    prints.AddFirePrint(0, 0, 1, 1, 0, 1.0f);
    EXPECT_EQ(prints.BloodPrints().size(), 1u);
    EXPECT_TRUE(prints.FootPrints().empty());
    EXPECT_TRUE(prints.FirePrints().empty());
}

TEST_F(TerrainPrintsTest, FootprintsPickUpBloodUnderTheStep) {
    prints.AddBloodPrint(0, 0, 1, 1, 0x20000, true);      // kind 2, no tracks
    prints.AddBloodPrint(10, 0, 1, 1, 0x10000, false);    // kind 1
    prints.AddBloodPrint(10.5f, 0, 1, 1, 0x30000, false); // kind 3, later in the list
    ASSERT_EQ(prints.BloodPrints().size(), 3u);
    struct Case {
        float x;
        int callerKind;
        int answer;
        const char* texture;
        float opacity;
    };
    // Step half sizes 1 and 0.5: r = 0.75, reach 1.75 around each blood print.
    const Case cases[] = {
        {0.0f, -1, -1, "footprints", 0.7f},  // no-tracks blood stays plain
        {0.0f, 0, -1, "footprints1", 0.8f},  // the caller's kind is kept
        {11.0f, -1, 1, "footprints2", 0.8f}, // the earlier print wins
        {8.26f, -1, 1, "footprints2", 0.8f}, // just inside the reach
        {8.24f, -1, -1, "footprints", 0.7f}, // just outside
        {12.2f, -1, 3, "footprints4", 0.8f}, // only the later one is in reach
    };
    for (const Case& c : cases) {
        // Clears the footprints but leaves the three blood prints for the next case.
        prints.FootPrints().clear();
        EXPECT_EQ(prints.AddFootPrint(c.x, 0, 1.0f, 0.5f, 0.3f, 0, 2.5f, true, c.callerKind), c.answer)
            << c.x;
        ASSERT_EQ(prints.FootPrints().size(), 1u) << c.x;
        const CFootPrint& p = prints.FootPrints().front();
        EXPECT_EQ(p.GetState().textureName, c.texture) << c.x;
        EXPECT_FLOAT_EQ(p.GetState().baseOpacity, c.opacity) << c.x;
        EXPECT_FLOAT_EQ(p.GetExtraValue(), 2.5f);
        EXPECT_FLOAT_EQ(p.GetState().direction, 0.3f);
        // Footprints stay white, although the host's light is (1, 0.5, 0).
        EXPECT_EQ(p.GetState().colour, 0xFFFFFFFFu);
    }
}

TEST_F(TerrainPrintsTest, AFootprintRefusedByTheTableStillAnswersTheBloodKind) {
    prints.AddBloodPrint(0, 0, 1, 1, 0x10000, false);
    host.material = 1; // blood entry has no wet values; footprint entry lifetime 0
    host.wet = true;
    // Blood is looked for before the table is consulted, so the kind comes back even though no
    // footprint is made.
    EXPECT_EQ(prints.AddFootPrint(0, 0, 1, 1, 0, 0, 0, true, -1), 1);
    // At x = 50 no blood is in reach, so the plain footprint values apply and are refused too.
    EXPECT_EQ(prints.AddFootPrint(50, 0, 1, 1, 0, 0, 0, true, -1), -1);
    host.wet = false;
    EXPECT_EQ(prints.AddFootPrint(50, 0, 1, 1, 0, 0, 0, true, -1), -1);
    EXPECT_TRUE(prints.FootPrints().empty());
}

TEST_F(TerrainPrintsTest, ScorchPrintsUseTheCallersOpacity) {
    prints.AddFirePrint(1, 1, 2, 2, 0.5f, 0.0f);
    EXPECT_TRUE(prints.FirePrints().empty());
    // Opacity comes from the caller, while ticks 9 and lifetime 7 still come from the table.
    prints.AddFirePrint(1, 1, 2, 2, 0.5f, 0.9f);
    ASSERT_EQ(prints.FirePrints().size(), 1u);
    EXPECT_FLOAT_EQ(prints.FirePrints().front().GetState().baseOpacity, 0.9f);
    EXPECT_EQ(prints.FirePrints().front().GetState().ticksLeft, 9);
    EXPECT_EQ(prints.FirePrints().front().GetState().lifetime, 7);
    EXPECT_EQ(prints.FirePrints().front().GetState().textureName, "fireprints");
}

TEST_F(TerrainPrintsTest, PrintsGoWhenTheirTicksRunOut) {
    // The material matters at the moment of adding, so changing it afterwards does not touch the
    // blood print.
    host.material = 1; // blood: 4 ticks
    prints.AddBloodPrint(0, 0, 1, 1, 0, false);
    host.material = 0; // footprint: 8 ticks
    // Far from the blood, so the footprint takes its plain values and their 8 ticks.
    prints.AddFootPrint(100, 0, 1, 1, 0, 0, 0, true, -1);
    for (int t = 0; t < 3; ++t)
        prints.Segment();
    EXPECT_EQ(prints.BloodPrints().size(), 1u);
    // The fourth tick uses up the blood print, which is removed in that same call; the footprint
    // has 4 ticks left.
    prints.Segment();
    EXPECT_TRUE(prints.BloodPrints().empty());
    EXPECT_EQ(prints.FootPrints().size(), 1u);
}

TEST_F(TerrainPrintsTest, TexturesAreMadeWithTypeSixLoadedAndReleased) {
    {
        // Both prints live in an inner scope so that their destructors have run before the last
        // count is checked.
        CFootPrint a(0, 0, 1, 1, 0, 1, 5, 5, 0, 0, true, 1, 255);
        CFootPrint b(0, 0, 1, 1, 0, 1, 5, 5, 0, 0, true, 1, 255);
        RecordingCatalog::Handle* h = catalog.Named("footprints2");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->type, kPrintTextureType);
        EXPECT_EQ(h->refs, 2);
        // Two prints but one load: the second found the handle that the first had registered.
        EXPECT_EQ(catalog.loads, std::vector<std::string>{"footprints2"});
    }
    EXPECT_EQ(catalog.Named("footprints2")->refs, 0);
}

// ---- saved forms ----

std::vector<std::uint8_t> Saved(const CTerrainPrint& p) {
    CMemoryStream s;
    p.Save(s);
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

template <class Print> bool LoadBytes(Print& p, const std::vector<std::uint8_t>& bytes) {
    CMemoryStream s;
    // An empty form is tried as well; it skips the write and leaves Load with nothing to read.
    if (!bytes.empty())
        s.Write(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end, so the stream must be rewound before Load.
    s.Seek(0);
    return p.Load(s);
}

TEST_F(TerrainPrintsTest, EachKindComesBackFromItsSavedForm) {
    CBloodPrint blood(1, 2, 0.5f, 1.5f, 0.7f, 30, 40, 0x10002, 0x01AABBCC, true, 90);
    // One tick first, so that counters, size and direction differ from those of a fresh print and
    // have to be restored.
    blood.Segment();
    CBloodPrint blood2;
    ASSERT_TRUE(LoadBytes(blood2, Saved(blood)));
    // Saving the copy again and comparing bytes also covers saved fields that have no getter.
    EXPECT_EQ(Saved(blood2), Saved(blood));
    EXPECT_EQ(blood2.GetBloodKind(), 1u);
    EXPECT_TRUE(blood2.HasNoTracks());
    EXPECT_EQ(blood2.GetGrowthTicksLeft(), blood.GetGrowthTicksLeft());
    EXPECT_FALSE(blood2.IsBuilt());
    // The saved form carries a texture name, so Load has to obtain the texture again.
    EXPECT_NE(blood2.GetTexture().texture, nullptr);

    CFootPrint foot(3, 4, 1, 0.5f, 0.25f, 0.6f, 9, 12, 0x10009, 7.5f, false, 2, 10);
    CFootPrint foot2;
    ASSERT_TRUE(LoadBytes(foot2, Saved(foot)));
    EXPECT_EQ(Saved(foot2), Saved(foot));
    EXPECT_FLOAT_EQ(foot2.GetExtraValue(), 7.5f);
    EXPECT_EQ(foot2.GetBloodKind(), 2);
    EXPECT_EQ(foot2.GetState().textureName, "footprints3");

    CFirePrint fire(5, 6, 2, 3, 1, 0.9f, 9, 7, 255);
    CFirePrint fire2;
    ASSERT_TRUE(LoadBytes(fire2, Saved(fire)));
    EXPECT_EQ(Saved(fire2), Saved(fire));
    // Base form: 5 floats, int16, name, 6 floats, byte, float, int32, uint32.
    EXPECT_EQ(Saved(fire).size(), 5 * 4 + 2 + std::string("fireprints").size() + 1 + 6 * 4 + 1 + 4 + 4 + 4);
    // The fire form is 70 bytes, 11 of them the name with its ending zero. The name "footprints3"
    // takes 12 and the footprint's own fields another 8, which makes 79.
    EXPECT_EQ(Saved(foot).size(), Saved(fire).size() - 11 + 12 + 8);
}

// Offsets of the saved base form.
constexpr std::size_t kNameOffset = 22;

std::vector<std::uint8_t> WithName(const std::vector<std::uint8_t>& saved, std::size_t oldLength,
                                   const std::string& name) {
    // Keeps what precedes the name, puts in the new name with its zero and appends what followed
    // the old zero. The new name may be longer or shorter, and the later fields move with it.
    std::vector<std::uint8_t> out(saved.begin(), saved.begin() + kNameOffset);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), saved.begin() + std::ptrdiff_t(kNameOffset + oldLength + 1), saved.end());
    return out;
}

TEST_F(TerrainPrintsTest, LoadRefusesUnsafeNamesBadLifetimesAndShortStreams) {
    CFirePrint fire(5, 6, 2, 3, 1, 0.9f, 9, 7, 255);
    const std::vector<std::uint8_t> good = Saved(fire);
    const std::size_t oldLength = std::string("fireprints").size();
    // Skips the name with its zero, six floats, a byte and a float: 22 + 11 + 24 + 1 + 4 = 62,
    // with the lifetime and one last 4-byte field after it.
    const std::size_t lifetimeOffset = kNameOffset + oldLength + 1 + 6 * 4 + 1 + 4;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The names are empty or contain a slash, a backslash or a colon, so none is a bare file name.
    for (const char* name : {"", "../fireprints", "a/b", "a\\b", "c:fire"})
        cases.push_back({name, WithName(good, oldLength, name)});
    // Opacity divides by the lifetime, so zero and negative values must be refused.
    for (std::int32_t lifetime : {0, -1, INT32_MIN}) {
        std::vector<std::uint8_t> b = good;
        // Writes the lifetime low byte first; the unsigned conversion keeps the shifts well
        // defined for negative values.
        for (int i = 0; i < 4; ++i)
            b[lifetimeOffset + std::size_t(i)] = std::uint8_t(std::uint32_t(lifetime) >> (8 * i));
        cases.push_back({"lifetime", b});
    }
    // The cuts leave nothing, end inside the leading floats, end inside the name before its zero,
    // and drop just the last byte.
    for (std::size_t cut : {std::size_t(0), std::size_t(10), kNameOffset + 3, good.size() - 1})
        cases.push_back({"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut))});

    for (const Case& c : cases) {
        CFirePrint target(1, 1, 1, 1, 0, 0.5f, 3, 3, 255);
        // The target already holds values of its own, and a refused load must leave them exactly
        // as they were, even when the failure comes late in the stream.
        const std::vector<std::uint8_t> before = Saved(target);
        EXPECT_FALSE(LoadBytes(target, c.bytes)) << c.what;
        EXPECT_EQ(Saved(target), before) << c.what;
    }

    // The kinds' own fields cut short refuse the whole print.
    CBloodPrint blood(1, 2, 0.5f, 1.5f, 0.7f, 30, 40, 0, 0, false, 90);
    std::vector<std::uint8_t> b = Saved(blood);
    // The base part is still complete here, so the refusal has to come from the blood print's own
    // fields.
    b.pop_back();
    CBloodPrint blood2;
    EXPECT_FALSE(LoadBytes(blood2, b));
    // The base fields had been read by then, yet none may have been taken over.
    EXPECT_EQ(blood2.GetState().textureName, "");
    CFootPrint foot(3, 4, 1, 0.5f, 0.25f, 0.6f, 9, 12, 0, 7.5f, false, -1, 10);
    std::vector<std::uint8_t> f = Saved(foot);
    f.resize(f.size() - 2);
    CFootPrint foot2;
    EXPECT_FALSE(LoadBytes(foot2, f));
}

TEST_F(TerrainPrintsTest, ALongTextureNameKeepsItsFirst255Bytes) {
    CFirePrint fire(5, 6, 2, 3, 1, 0.9f, 9, 7, 255);
    const std::string longName(300, 'q');
    CFirePrint loaded;
    ASSERT_TRUE(LoadBytes(loaded, WithName(Saved(fire), std::string("fireprints").size(), longName)));
    EXPECT_EQ(loaded.GetState().textureName, std::string(255, 'q'));
    // A correct lifetime shows that the whole name was read up to its zero: stopping after 255
    // bytes would have shifted the fields that follow.
    EXPECT_EQ(loaded.GetState().lifetime, 7);
}

TEST_F(TerrainPrintsTest, ALoadedPrintWithNoTicksGoesAtItsFirstTick) {
    CFootPrint foot(3, 4, 1, 0.5f, 0.25f, 0.6f, 1, 12, 0, 0, true, -1, 10);
    foot.Segment(); // ticks left 0
    ASSERT_EQ(foot.GetState().ticksLeft, 0);
    // Loaded in place inside the list, so that Segment below treats it like any other print.
    prints.FootPrints().emplace_back();
    ASSERT_TRUE(LoadBytes(prints.FootPrints().back(), Saved(foot)));
    // The count starts at 0 already, so removal cannot depend on seeing it pass from 1 to 0.
    prints.Segment();
    EXPECT_TRUE(prints.FootPrints().empty());
}

} // namespace

namespace {

// Flat ground at a set height, two triangles under everything, laid through
// the real decal builder.
class FlatGround : public IGroundProjection {
public:
    float GetGroundHeight(float, float) override { return height; }
    void ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                           const Vector3& origin, float depth) override {
        ++projections;
        lastOrigin = origin;
        // The builder takes the print's rectangle first, then room for the two triangles, then the
        // triangles, and End closes the mesh. The square they form reaches 100 units each way, far
        // beyond the prints laid here, so the outline comes from the rectangle.
        DecalBuilder builder;
        builder.Begin(mesh, rectangle, direction, origin, depth);
        builder.Reserve(2);
        builder.AddTriangle({-100, -100, height}, {100, -100, height}, {100, 100, height});
        builder.AddTriangle({-100, -100, height}, {100, 100, height}, {-100, 100, height});
        builder.End();
    }
    float height = 3.0f;
    int projections = 0;
    Vector3 lastOrigin{};
};

TEST_F(TerrainPrintsTest, APrintLaysItsMeshOnTheGroundOnce) {
    FlatGround ground;
    // Cell code 0x10001: cell (0.75, 0) of size 0.25; direction set by rand.
    CFootPrint p(10, 20, 2, 1, 0.0f, 1, 5, 5, 0x10001, 0, true, -1, 255);
    p.BuildMesh(ground);
    // The mesh is already built, so this call must not project again.
    p.BuildMesh(ground);
    EXPECT_EQ(ground.projections, 1);
    EXPECT_TRUE(p.IsBuilt());
    // The projection starts one unit above the ground, which is at height 3.
    EXPECT_FLOAT_EQ(ground.lastOrigin.z, 4.0f);
    const CDecalMesh& mesh = p.GetMesh();
    const int groups = mesh.positions.GetSize();
    ASSERT_GT(groups, 0);
    // A position block holds four vertices, and each vertex has its own pair of u and v; hence i /
    // 4 for the block, i % 4 for the lane and 2 * i for the pair below.
    ASSERT_EQ(mesh.uvs.GetSize(), groups * 4);
    const CFootPrint& fp = p;
    for (int i = 0; i < groups * 4; ++i) {
        const PositionBlock& g = mesh.positions.GetBlocks()[i / 4];
        // The mesh lies 0.01 above the ground at 3, so the two surfaces do not coincide.
        EXPECT_FLOAT_EQ(g.z[i % 4], 3.01f) << i;
        // Inside the rectangle x 8..12, y 19..21.
        EXPECT_GE(g.x[i % 4], 8.0f - 1e-4f);
        EXPECT_LE(g.x[i % 4], 12.0f + 1e-4f);
        const float u = mesh.uvs.GetData()[2 * i];
        const float v = mesh.uvs.GetData()[2 * i + 1];
        EXPECT_GE(u, fp.GetState().cellU - 1e-5f) << i;
        EXPECT_LE(u, fp.GetState().cellU + fp.GetState().cellWidth + 1e-5f) << i;
        EXPECT_GE(v, fp.GetState().cellV - 1e-5f) << i;
        EXPECT_LE(v, fp.GetState().cellV + fp.GetState().cellHeight + 1e-5f) << i;
        // The corner (L, W) is the cell's origin.
        if (std::fabs(g.x[i % 4] - 12.0f) < 1e-4f && std::fabs(g.y[i % 4] - 21.0f) < 1e-4f) {
            EXPECT_NEAR(u, fp.GetState().cellU, 1e-5f);
            EXPECT_NEAR(v, fp.GetState().cellV, 1e-5f);
        }
    }
    // A blood print rebuilds while it spreads.
    CBloodPrint b(0, 0, 1, 2, 1, 10, 10, 0, 0, false, 255);
    b.BuildMesh(ground);
    b.Segment();
    // Growing changes the rectangle, so the tick drops the built state. The two builds around it
    // bring the count from 1 to 3.
    EXPECT_FALSE(b.IsBuilt());
    b.BuildMesh(ground);
    EXPECT_EQ(ground.projections, 3);
}

TEST_F(TerrainPrintsTest, FootprintsAreRevealedWithinTheFactorOfTheirRadius) {
    // Hidden prints of radius 2 at x = 0, 3, 5 and one of radius 0.5 at
    // x = 1.2, all on y = 4; an already shown print at x = 100.
    struct Print {
        float x, radius;
        bool visible;
    };
    const Print laid[] = {{0.0f, 2.0f, false},
                          {3.0f, 2.0f, false},
                          {5.0f, 2.0f, false},
                          {1.2f, 0.5f, false},
                          {100.0f, 2.0f, true}};
    // Constructed directly so that radius and visibility can be set; the radius is the footprint's
    // extra value.
    for (const Print& p : laid)
        prints.FootPrints().emplace_back(p.x, 4.0f, 1.0f, 0.5f, 0.0f, 1.0f, 10, 10, 0u, p.radius, p.visible,
                                         -1, std::uint8_t{255});
    struct Step {
        float x, y;
        float factor;
        int revealed;
        std::vector<bool> shown; // after the step, in list order
    };
    const Step steps[] = {
        // Nothing is within reach of a factor 0.
        {0.0f, 0.0f, 0.0f, 0, {false, false, false, false, true}},
        // From (0, 0) with factor 2 the reach is 4 for radius 2: the first
        // print lies exactly at 4 and is revealed; (3, 4) lies at 5.
        {0.0f, 0.0f, 2.0f, 1, {true, false, false, false, true}},
        // From (0, 4): the small print at 1.2 needs 1.2 <= 0.5 k.
        {0.0f, 4.0f, 2.0f, 1, {true, true, false, false, true}},
        // Prints are never hidden again; a factor of 2.4 reaches x = 1.2
        // exactly, and 4.8 falls short of x = 5.
        {0.0f, 4.0f, 2.4f, 1, {true, true, false, true, true}},
        // A point that is not a number reveals nothing.
        {std::nanf(""), 4.0f, 100.0f, 0, {true, true, false, true, true}},
        {5.0f, 4.0f, 1.0f, 1, {true, true, true, true, true}},
    };
    // The steps work on the same list and build on one another, so their order matters.
    for (const Step& step : steps) {
        // Counts newly shown prints, not those in reach: a print that is already visible adds
        // nothing to the result.
        EXPECT_EQ(prints.RevealFootprints(step.x, step.y, step.factor), step.revealed)
            << step.x << " " << step.factor;
        std::vector<bool> shown;
        for (const CFootPrint& p : prints.FootPrints())
            shown.push_back(p.IsVisible());
        EXPECT_EQ(shown, step.shown) << step.x << " " << step.factor;
    }
}

} // namespace
