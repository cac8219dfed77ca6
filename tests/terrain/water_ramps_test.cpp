/*
 * Tests the gradual water level changes, one ramp per material, and how they are stored. Set
 * starts or retargets a ramp, Tick moves each running ramp by its step, and Save and Load carry
 * the list through a byte stream. ReadAndApply loads such a stream and passes the current values
 * on to the terrain's materials. Input from scripts and streams is checked before anything is
 * stored, so a refused call leaves the earlier ramps as they were.
 */
#include "terrain/water_ramps.h"

#include <cmath>
#include <limits>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "terrain_fixture.h"

namespace {

// Writes the stored form by hand: a count, then four 32-bit values, 16 bytes, per ramp. The count
// is given separately so that a test can make it disagree with the ramps that follow. Floats are
// copied bit by bit, which lets infinity and NaN through to the loader.
std::vector<std::uint8_t> Stream(std::uint32_t count, const std::vector<WaterRamp>& ramps) {
    std::vector<std::uint8_t> out;
    AppendU32LE(out, count);
    for (const WaterRamp& r : ramps) {
        AppendU32LE(out, std::uint32_t(r.material));
        AppendU32LE(out, std::uint32_t(r.ticksLeft));
        AppendU32LE(out, std::bit_cast<std::uint32_t>(r.value));
        AppendU32LE(out, std::bit_cast<std::uint32_t>(r.step));
    }
    return out;
}

bool LoadBytes(CWaterRamps& ramps, const std::vector<std::uint8_t>& bytes) {
    CByteView view(bytes.data(), std::int64_t(bytes.size()));
    return ramps.Load(view);
}

TEST(WaterRamps, SetStartsFromZeroAndRetargetsFromTheCurrentValue) {
    CWaterRamps ramps;
    // The step is the distance over the ticks, (4 - 0) / 4 = 1, so two ticks reach 2. Retargeting
    // to 0 in 8 ticks then gives (0 - 2) / 8 = -0.25.
    EXPECT_TRUE(ramps.Set(2, 4.0f, 4));
    ASSERT_EQ(ramps.GetRamps().size(), 1u);
    EXPECT_EQ(ramps.GetRamps()[0].value, 0.0f);
    EXPECT_EQ(ramps.GetRamps()[0].step, 1.0f);
    EXPECT_TRUE(ramps.Tick());
    EXPECT_TRUE(ramps.Tick());
    EXPECT_EQ(ramps.GetRamps()[0].value, 2.0f);
    // Retargeting keeps the value and recomputes the step from it.
    EXPECT_TRUE(ramps.Set(2, 0.0f, 8));
    EXPECT_EQ(ramps.GetRamps()[0].value, 2.0f);
    EXPECT_EQ(ramps.GetRamps()[0].step, -0.25f);
    EXPECT_EQ(ramps.GetRamps()[0].ticksLeft, 8);
    EXPECT_EQ(ramps.GetRamps().size(), 1u);
}

// Tick counts below 1 act like 1, so the whole 3.5 is made in a single step. The next Tick returns
// false because no ramp is running any more.
TEST(WaterRamps, ZeroTicksReachTheTargetAfterOneTick) {
    for (int ticks : {0, -5, 1}) {
        CWaterRamps ramps;
        ramps.Set(0, 3.5f, ticks);
        EXPECT_TRUE(ramps.Tick());
        EXPECT_EQ(ramps.GetRamps()[0].value, 3.5f);
        EXPECT_FALSE(ramps.Tick());
        ASSERT_EQ(ramps.GetRamps().size(), 1u); // ends at 3.5 and stays
    }
}

TEST(WaterRamps, FinishedRampsAtExactlyZeroAreRemoved) {
    CWaterRamps ramps;
    // Materials 1 and 7 finish on the first tick away from zero and must stay, since their level
    // still has to be remembered. Material 5 finishes on the second tick at 0 and goes.
    ramps.Set(1, 2.5f, 1);
    ramps.Set(5, 0.0f, 2); // toward 0 from 0
    ramps.Set(7, 1.0f, 1);
    ramps.Tick();
    ramps.Tick();
    EXPECT_FALSE(ramps.Tick());
    ASSERT_EQ(ramps.GetRamps().size(), 2u); // material 5 went; the others moved up
    EXPECT_EQ(ramps.GetRamps()[0].material, 1);
    EXPECT_EQ(ramps.GetRamps()[1].material, 7);
    // Toward 0 ending a rounding error away stays.
    CWaterRamps near;
    near.Set(3, 0.1f, 1);
    near.Tick();
    // The step is a third of 0.1, which has no exact binary form, so three steps need not end on
    // exactly 0. Either outcome is accepted below.
    near.Set(3, 0.0f, 3);
    for (int i = 0; i < 5; ++i)
        near.Tick();
    if (near.GetRamps()[0].value != 0.0f)
        EXPECT_EQ(near.GetRamps().size(), 1u);
    else
        EXPECT_TRUE(near.GetRamps().empty());
}

// A negative material and targets that are not finite are refused, and no ramp is created for
// them.
TEST(WaterRamps, ScriptInputIsChecked) {
    CWaterRamps ramps;
    EXPECT_FALSE(ramps.Set(-1, 1.0f, 3));
    EXPECT_FALSE(ramps.Set(0, std::numeric_limits<float>::infinity(), 3));
    EXPECT_FALSE(ramps.Set(0, std::nanf(""), 3));
    EXPECT_TRUE(ramps.GetRamps().empty());
}

TEST(WaterRamps, SaveAndLoadRoundTrip) {
    CWaterRamps ramps;
    ramps.Set(4, 2.0f, 3);
    ramps.Set(1, -1.0f, 2);
    // One tick leaves both ramps under way, material 4 with two ticks left and material 1 at -0.5
    // with one left, so the round trip covers unfinished ramps.
    ramps.Tick();
    CByteBuffer buffer;
    ramps.Save(buffer);
    EXPECT_EQ(buffer.GetDataEnd(), 4 + 2 * 16);
    // Loading starts at the buffer's current position, so it has to be rewound after saving.
    buffer.Seek(0);
    CWaterRamps loaded;
    ASSERT_TRUE(loaded.Load(buffer));
    ASSERT_EQ(loaded.GetRamps().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.GetRamps()[i].material, ramps.GetRamps()[i].material);
        EXPECT_EQ(loaded.GetRamps()[i].ticksLeft, ramps.GetRamps()[i].ticksLeft);
        EXPECT_EQ(loaded.GetRamps()[i].value, ramps.GetRamps()[i].value);
        EXPECT_EQ(loaded.GetRamps()[i].step, ramps.GetRamps()[i].step);
    }
    // Growing the list from two to three adds a ramp with material 0 at the end.
    loaded.SetSize(3);
    EXPECT_EQ(loaded.GetRamps()[2].material, 0);
    loaded.RemoveAll();
    EXPECT_TRUE(loaded.GetRamps().empty());
}

TEST(WaterRamps, BadStreamsAreRefusedWhole) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A valid first ramp stands before each bad second one, so a loader that stored ramps while
    // still reading would be caught.
    const WaterRamp good{1, 2, 0.5f, 0.25f};
    std::vector<std::uint8_t> cut = Stream(2, {good, {2, 1, 0.0f, 1.0f}});
    cut.pop_back();
    const Case cases[] = {
        {"count beyond the bytes", Stream(3, {good, {2, 1, 0.0f, 1.0f}})},
        {"one byte short", cut},
        {"huge count", Stream(0xFFFFFFFFu, {good})},
        {"material twice", Stream(2, {good, {1, 0, 1.0f, 0.0f}})},
        {"negative material", Stream(2, {good, {-3, 0, 1.0f, 0.0f}})},
        {"value not finite", Stream(2, {good, {2, 0, inf, 0.0f}})},
        {"step NaN", Stream(2, {good, {2, 0, 1.0f, std::nanf("")}})},
        {"no count", {1, 2}},
    };
    for (const Case& c : cases) {
        CWaterRamps ramps;
        // Material 9 is in none of the streams; finding it alone afterwards proves that the old
        // list was kept.
        ramps.Set(9, 1.0f, 5);
        EXPECT_FALSE(LoadBytes(ramps, c.bytes)) << c.what;
        ASSERT_EQ(ramps.GetRamps().size(), 1u) << c.what; // nothing half-applied
        EXPECT_EQ(ramps.GetRamps()[0].material, 9) << c.what;
    }
    CWaterRamps ramps;
    // A count of zero is a valid, empty list. The next line shows that `good` loads by itself, so
    // the refusals above come from the other faults.
    EXPECT_TRUE(LoadBytes(ramps, Stream(0, {})));
    EXPECT_TRUE(LoadBytes(ramps, Stream(1, {good})));
}

class WaterRampsTerrainTest : public terraintest::TerrainTest {};

TEST_F(WaterRampsTerrainTest, ReadAndApplySetsTheTerrainLevels) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
    // Three materials make 0 to 2 the valid numbers, which leaves 7 in the stream without a match.
    fields.map.materials.resize(3);
    ASSERT_EQ(Load(fields), 1);
    const auto bytes = Stream(3, {{0, 4, 1.5f, 0.5f}, {2, 0, -2.0f, 0.0f}, {7, 0, 9.0f, 0.0f}});
    CByteView view(bytes.data(), std::int64_t(bytes.size()));
    CWaterRamps ramps;
    ASSERT_TRUE(ramps.ReadAndApply(view, terrain));
    // The stored current value is applied at once, although this ramp still has four ticks to run.
    EXPECT_EQ(terrain.GetMaterials()[0].waterLevel, 1.5f);
    EXPECT_EQ(terrain.GetMaterials()[1].waterLevel, 0.0f);
    EXPECT_EQ(terrain.GetMaterials()[2].waterLevel, -2.0f); // material 7 does not exist: ignored
    // The sector has not been built yet, so the change waits as pending for it.
    EXPECT_EQ(terrain.GetPendingWaterChange(0, 0, 2), -2.0f);
    // The NaN makes the load fail before the terrain is touched, so material 0 keeps 1.5 and does
    // not drop to the stream's 0.
    const auto bad = Stream(1, {{0, 0, std::nanf(""), 0.0f}});
    CByteView badView(bad.data(), std::int64_t(bad.size()));
    EXPECT_FALSE(ramps.ReadAndApply(badView, terrain));
    EXPECT_EQ(terrain.GetMaterials()[0].waterLevel, 1.5f);
}

} // namespace
