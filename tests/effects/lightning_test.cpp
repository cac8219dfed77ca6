// The shape table and its file, bolt segments and bolts, on a fake world
// with a reseeded generator and a recording device.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "effects/lightning.h"
#include "effects_fakes.h"
#include "writers/effects_writer.h"
#include "writers/res_writer.h"

using namespace effectstest;

namespace {

// Returns an empty folder of its own for one test. The process id in the name keeps test programs
// running side by side apart, and the name keeps two folders of one process apart, as with "gfx"
// and "gfx_empty" below.
std::filesystem::path FreshFolder(const std::string& name) {
    // getenv returns null when the variable is not set, so the system's temporary folder takes its
    // place.
    const char* base = std::getenv("MORVAITH_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                                ("effects_" + name + "_" + std::to_string(::getpid()));
    // Must come before the creation: a folder left by an earlier run with the same process id
    // would bring its old gfx.res along.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// LightningShapeTable() hands out one table shared by the whole process. TearDown fills it with
// zero bytes, which read as 0.0f, so the rows one test loads do not reach the next, even when a
// check stops the test early.
class LightningTableTest : public ::testing::Test {
protected:
    void TearDown() override { std::memset(LightningShapeTable(), 0, sizeof(ShapeTable)); }
};

// Covers loading through a pack, parsing raw bytes directly, and the failures. LoadLightningTable
// answers 1 or 0, while ParseLightningTable answers with the number of complete rows.
TEST_F(LightningTableTest, LoadsTheRowsOfGfxResAndZeroesWhatIsMissing) {
    const auto dir = FreshFolder("gfx");
    effectswriter::WriteGfxPack(dir.string() + "/", 32);
    ASSERT_EQ(LoadLightningTable(dir.string() + "/"), 1);
    for (int r : {0, 15, 16, 31})
        for (int i : {0, 1, 199, 399})
            EXPECT_EQ(LightningShapeTable()[r][i], effectswriter::LightningValue(r, i)) << r << " " << i;

    // A short entry: ten rows and a half; the rest stays zero.
    std::vector<std::uint8_t> bytes = effectswriter::LightningTableBytes(11);
    // 800 bytes are 200 floats, half of a row of 400. Row 10 therefore keeps columns 0 to 199, and
    // the return value counts the ten whole rows but not the half one.
    bytes.resize(bytes.size() - 800);
    // Declared without an initial value, so the zeros expected past the end of the data have to be
    // written by the parser itself.
    ShapeTable table;
    EXPECT_EQ(ParseLightningTable(bytes.data(), bytes.size(), table), 10);
    EXPECT_EQ(table[9][399], effectswriter::LightningValue(9, 399));
    EXPECT_EQ(table[10][199], effectswriter::LightningValue(10, 199));
    EXPECT_EQ(table[10][200], 0.0f);
    EXPECT_EQ(table[31][0], 0.0f);
    // Values that are not finite read as 0; bytes past the table are ignored.
    std::vector<std::uint8_t> odd(kShapeTableBytes + 7, 0xFF);
    EXPECT_EQ(ParseLightningTable(odd.data(), odd.size(), table), 32);
    EXPECT_EQ(table[5][5], 0.0f);
    EXPECT_EQ(ParseLightningTable(nullptr, 100, table), 0);

    // A missing pack or entry: 0, the table as it was, no end of the program.
    EXPECT_EQ(LoadLightningTable(dir.string() + "/nowhere/"), 0);
    // This pack exists and can be opened but holds an entry of another name, unlike the folder
    // above, where there is no pack at all.
    reswriter::ResPackWriter empty;
    empty.Add("other.dat", std::vector<std::uint8_t>(4, 0));
    const auto other = FreshFolder("gfx_empty");
    empty.WriteFile((other / "gfx.res").string());
    EXPECT_EQ(LoadLightningTable(other.string() + "/"), 0);
}

// The ends differ in x alone, so the length is exactly the number in the case. Both direction
// vectors take the bolt's length up to 15: 12.3 stays 12.3, while 40 gives 15. The point count
// runs from 48 at length 10 and below to 72 at 15 and above.
TEST(BoltSegmentTest, PointCountAndScaleByLength) {
    struct Case {
        float length;
        int points;
        float scale;
    };
    for (const Case& c : {Case{8.0f, 48, 8.0f}, Case{12.3f, 60, 12.3f}, Case{40.0f, 72, 15.0f}, Case{10.0f, 48, 10.0f},
                          Case{15.0f, 72, 15.0f}, Case{0.0f, 48, 0.0f}}) {
        BoltSegment s;
        ASSERT_TRUE(s.SetEnds(Vector3{1, 2, 3}, Vector3{1 + c.length, 2, 3}));
        EXPECT_EQ(s.GetPointCount(), c.points) << c.length;
        EXPECT_NEAR(VectorLength(s.dirU), c.scale, 1e-4) << c.length;
        EXPECT_NEAR(VectorLength(s.dirV), c.scale, 1e-4) << c.length;
    }
    // An end that is not finite is ignored.
    BoltSegment s;
    s.SetEnds(Vector3{}, Vector3{8, 0, 0});
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(s.SetEnds(Vector3{}, Vector3{inf, 0, 0}));
    EXPECT_FALSE(s.SetEnds(Vector3{std::numeric_limits<float>::quiet_NaN(), 0, 0}, Vector3{}));
    // Both ends are finite here, but their difference of 6e38 is beyond the largest float, about
    // 3.4e38. Checking the two ends alone would let an infinite length through.
    EXPECT_FALSE(s.SetEnds(Vector3{-3e38f, 0, 0}, Vector3{3e38f, 0, 0}));
    // The three refused calls must leave the values of the accepted one: 48 points over a length
    // of 8.
    EXPECT_EQ(s.GetPointCount(), 48);
    EXPECT_FLOAT_EQ(s.step.x, 8.0f / 48.0f);
}

TEST(BoltSegmentTest, BuildsFromStartAndKeepsTheClockAtMostAHundredKnotsOn) {
    FakeEffectsWorld world;
    for (int r = 0; r < kShapeRows; ++r)
        for (int i = 0; i < kShapeColumns; ++i)
            LightningShapeTable()[r][i] = effectswriter::LightningValue(r, i);
    BoltSegment s;
    s.SetEnds(Vector3{1, 2, 3}, Vector3{21, 2, 3});
    s.RandomizeKnots(world.random, 1.5f);
    // Set by hand so that the value expected after Build depends on the advance of 250 and not on
    // what came before.
    s.clock = 0.0f;
    s.Build(world.random, 250.0f, 1.5f);
    EXPECT_FLOAT_EQ(s.clock, 99.0f); // 151 knots still behind
    EXPECT_EQ(s.points[0].x, 1.0f);
    EXPECT_EQ(s.points[0].y, 2.0f);
    EXPECT_EQ(s.points[0].z, 3.0f);
    // The straight line between the ends has y 2 and z 3 throughout, so a difference in either
    // shows that a point was pushed sideways.
    bool bent = false;
    for (const PointRecord& p : s.points)
        bent = bent || std::fabs(p.y - 2.0f) > 1e-4f || std::fabs(p.z - 3.0f) > 1e-4f;
    EXPECT_TRUE(bent);
    // Identical ends: all points on the start.
    BoltSegment still;
    still.SetEnds(Vector3{4, 4, 4}, Vector3{4, 4, 4});
    still.RandomizeKnots(world.random, 2.0f);
    still.Build(world.random, 0.5f, 2.0f);
    for (const PointRecord& p : still.points)
        EXPECT_TRUE(p.x == 4.0f && p.y == 4.0f && p.z == 4.0f);
    // A plain TEST has no TearDown, so the shared table is cleared here for the tests that follow.
    std::memset(LightningShapeTable(), 0, sizeof(ShapeTable));
}

// Four forced draws serve two rows and two components. 0x80000005 mod 32 is 5, hence both rows.
// Equal components scaled to a total of 3 give 3 / sqrt(2), about 2.12, for each amplitude.
TEST(BoltKnotTest, DrawOrderAndAZeroDirection) {
    FakeEffectsWorld world;
    world.ForceDraws(0x80000005u, 4);
    BoltKnot k;
    k.Randomize(world.random, 3.0f);
    EXPECT_EQ(k.row0, 5);
    EXPECT_EQ(k.row1, 5);
    EXPECT_NEAR(std::hypot(k.amp0, k.amp1), 3.0f, 1e-4);
    EXPECT_NEAR(k.amp0, k.amp1, 1e-6);
    // Both components 0 would divide 0 by 0: a knot of no weight.
    k.FromComponents(0.0f, 0.0f, 3.0f);
    EXPECT_EQ(k.amp0, 0.0f);
    EXPECT_EQ(k.amp1, 0.0f);
}

// Runs bolts through a manager. The world has to be set before Init, and Done closes the manager
// while the world still exists.
class BoltTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEffectsWorld(&world);
        manager.Init();
        world.clientTime = 8.0f;
    }
    void TearDown() override { manager.Done(); }
    // Creates a bolt registered with the manager and gives it its ends and kind. The caller ends
    // it with Release and does not delete it.
    CLightning* Bolt(const Vector3& a, const Vector3& b, float kind, bool demon = false) {
        CLightning* bolt = manager.CreateBolt();
        bolt->SetUp(a, b, kind, demon);
        return bolt;
    }

    // Members are destroyed in reverse order, so the catalog and the world declared here outlive
    // the manager that uses them.
    FakeCatalog catalog;
    FakeEffectsWorld world;
    CLightningManager manager;
    RecordingVisualizator device;
};

TEST_F(BoltTest, StylesByKind) {
    CLightning* bright = Bolt(Vector3{0, 0, 0}, Vector3{20, 0, 5}, 2.5f);
    EXPECT_FLOAT_EQ(bright->GetMain().width, 2.5f);
    EXPECT_FLOAT_EQ(bright->GetSway(), 0.05f);
    for (int k = 0; k < CLightning::kBranches; ++k) {
        EXPECT_GE(bright->GetBranch(k).width, 0.875f);
        EXPECT_LE(bright->GetBranch(k).width, 1.875f);
    }
    EXPECT_FLOAT_EQ(bright->GetFraction(0), 0.2f);
    EXPECT_NE(catalog.Named("Lightning"), nullptr);
    EXPECT_NE(catalog.Named("SmtgLight"), nullptr);
    manager.DrawAll(device);
    EXPECT_EQ(device.ribbons.size(), 7u);
    ASSERT_EQ(device.clipped.size(), 1u); // one glow, at the end
    EXPECT_EQ(device.clipped[0].points.size(), 8u);
    EXPECT_FLOAT_EQ(device.clipped[0].points[0].w, 1.2f); // 0.11 x 20.6 limited to 1.2
    EXPECT_EQ(device.clipped[0].sprites[0].colour, 0xA0FFFFFFu);
    // The length is sqrt(20 x 20 + 5 x 5), about 20.6, and the texture runs 0.6 of that along the
    // bolt, about 12.4.
    EXPECT_NEAR(device.ribbons[0].uLength, 0.6f * std::sqrt(425.0f), 1e-3);
    bright->Release();

    // A new recorder starts the counts at zero. The bolt before was released after it had been
    // drawn, so the seven ribbons counted next belong to the new one.
    device = RecordingVisualizator{};
    CLightning* dark = Bolt(Vector3{0, 0, 0}, Vector3{10, 0, 0}, -2.0f, true);
    EXPECT_FLOAT_EQ(dark->GetMain().width, 3.0f);
    EXPECT_FLOAT_EQ(dark->GetSway(), 0.3f);
    for (int k = 0; k < CLightning::kBranches; ++k) {
        EXPECT_GE(dark->GetBranch(k).width, 0.7f);
        EXPECT_LE(dark->GetBranch(k).width, 1.5f);
    }
    EXPECT_NE(catalog.Named("DemonLightning"), nullptr);
    manager.DrawAll(device);
    EXPECT_EQ(device.ribbons.size(), 7u);
    EXPECT_TRUE(device.clipped.empty());
    EXPECT_EQ(device.ribbons[0].uLength, 0.0f);
    EXPECT_EQ(device.ribbons[0].vStart, 0.0f);
    dark->Release();

    device = RecordingVisualizator{};
    CLightning* wide = Bolt(Vector3{0, 0, 0}, Vector3{20, 0, 0}, 0.0f);
    EXPECT_FLOAT_EQ(wide->GetMain().width, 4.0f);
    for (int k = 0; k < CLightning::kBranches; ++k) {
        const BoltSegment& b = wide->GetBranch(k);
        // The bolt starts at the origin, so these bounds say that a branch starts within 1 of it
        // along x and y.
        EXPECT_LE(std::fabs(b.start.x), 1.0f + 1e-4f);
        EXPECT_LE(std::fabs(b.start.y), 1.0f + 1e-4f);
        EXPECT_GE(b.width, 2.45f);
        EXPECT_LE(b.width, 5.25f);
    }
    manager.DrawAll(device);
    EXPECT_EQ(device.clipped.size(), 2u); // both ends glow
    wide->Release();

    // A fall of exactly 30 sways little whatever the kind.
    CLightning* fall = Bolt(Vector3{0, 0, 30}, Vector3{0, 0, 0}, -1.0f);
    EXPECT_FLOAT_EQ(fall->GetSway(), 0.05f);
    fall->Release();
}

TEST_F(BoltTest, NegativeKindsChangeShapeOnlyWhenMoved) {
    for (int r = 0; r < kShapeRows; ++r)
        for (int i = 0; i < kShapeColumns; ++i)
            LightningShapeTable()[r][i] = effectswriter::LightningValue(r, i);
    CLightning* dark = Bolt(Vector3{0, 0, 0}, Vector3{12, 0, 0}, -2.0f);
    // A copy, because MoveEnds writes new points into the segment's own vector.
    const std::vector<PointRecord> before = dark->GetMain().points;
    world.clientTime = 40.0f;
    dark->Draw(device);
    // Comparing bytes lets not even a rounding difference pass: 32 units of time must leave the
    // points untouched.
    EXPECT_EQ(std::memcmp(before.data(), dark->GetMain().points.data(), before.size() * sizeof(PointRecord)), 0);
    dark->MoveEnds(Vector3{0, 0, 0}, Vector3{12, 0, 1});
    EXPECT_NE(std::memcmp(before.data(), dark->GetMain().points.data(), before.size() * sizeof(PointRecord)), 0);
    // Ends that are not finite leave it as it was.
    const std::vector<PointRecord> moved = dark->GetMain().points;
    dark->MoveEnds(Vector3{std::numeric_limits<float>::quiet_NaN(), 0, 0}, Vector3{});
    EXPECT_EQ(std::memcmp(moved.data(), dark->GetMain().points.data(), moved.size() * sizeof(PointRecord)), 0);
    dark->Release();
    std::memset(LightningShapeTable(), 0, sizeof(ShapeTable));
}

// Released before its first draw, a bolt still gets that one draw, so that a short flash is seen.
// DrawAll then moves it from the instant list to the pool, and the second DrawAll finds nothing.
TEST_F(BoltTest, AReleasedBoltIsDrawnOnceAndAnUnsetOneNever) {
    CLightning* bolt = Bolt(Vector3{0, 0, 0}, Vector3{5, 0, 0}, 1.0f);
    bolt->Release();
    manager.DrawAll(device);
    EXPECT_EQ(device.ribbons.size(), 7u);
    EXPECT_EQ(manager.GetInstantCount(), 0);
    EXPECT_EQ(manager.GetPooledCount(30), 1);
    device = RecordingVisualizator{};
    manager.DrawAll(device);
    EXPECT_TRUE(device.ribbons.empty());

    // Registered, not set up: nothing drawn until set-up.
    CLightning* unset = manager.CreateBolt();
    manager.DrawAll(device);
    EXPECT_TRUE(device.ribbons.empty());
    EXPECT_TRUE(device.clipped.empty());
    // A refused set-up leaves the bolt unset but usable: the next call with finite ends makes it
    // draw.
    unset->SetUp(Vector3{std::numeric_limits<float>::infinity(), 0, 0}, Vector3{}, 1.0f, false);
    EXPECT_FALSE(unset->IsSetUp());
    unset->SetUp(Vector3{}, Vector3{0, 5, 0}, 1.0f, false);
    manager.DrawAll(device);
    EXPECT_EQ(device.ribbons.size(), 7u);
    // A bolt texture the device refuses: nothing drawn.
    device.ribbons.clear();
    // The recorder turns down this one texture, so Draw must give up before the first ribbon and
    // answer 0.
    device.refused = catalog.Named("Lightning")->GetTexture();
    EXPECT_EQ(unset->Draw(device), 0);
    EXPECT_TRUE(device.ribbons.empty());
    unset->Release();
}

} // namespace
