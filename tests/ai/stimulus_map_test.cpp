/*
 * Checks the store of stimulus traces and the noises that units hear. The store tests build saved
 * sections in memory, load them, and look at the cells, the saved bytes and the count of live
 * traces in the shared pool after loading, ticking and removal. The noise tests place fake units
 * in a loaded map, emit a sound from one and read what landed in the others' records. The last
 * tests cover a zone load without the table and a map that lives until the program exits.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "ai/stimulus_map.h"
#include "foundation/stream.h"
#include "perception_fakes.h"
#include "writers/perception_writer.h"

namespace perceptiontest {
namespace {

using perceptionwriter::TraceFields;

std::vector<std::uint8_t> SaveBytes(const CStimulusMap& m) {
    CMemoryStream s;
    m.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool LoadBytes(CStimulusMap& m, const std::vector<std::uint8_t>& bytes) {
    CMemoryStream s;
    s.Write(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound or the load would find
    // nothing to read.
    s.Seek(0);
    return m.Load(s);
}

// A stimulus map on a 64 x 32-unit zone (9 x 5 cells) with "aiinfo.res" written.
class StimulusStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        aiinfowriter::AiInfoFields info;
        info.types = aimaptest::PlainTypes();
        aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
        std::string error;
        ASSERT_EQ(stimuli.Init(nullptr, 64.0f, 32.0f, dir.path().string() + "/", error), 1) << error;
    }
    testsupport::TempDir dir;
    CStimulusMap stimuli;
};

TEST_F(StimulusStoreTest, GridIsSizedFromTheZoneAndTheTableIsRead) {
    EXPECT_EQ(stimuli.GetCellsAcross(), 9);
    EXPECT_EQ(stimuli.GetCellsDown(), 5);
    EXPECT_EQ(stimuli.GetCurrentTick(), -1);
    const std::vector<std::uint8_t> table = aiinfowriter::NormalTable();
    EXPECT_TRUE(std::equal(table.begin(), table.end(), CStimulusMap::GetNormalTable().begin()));
    struct Case {
        float size;
        int cells;
    };
    // The count is the whole part of size / 8, plus one: 7.9 gives 1, 8.0 gives 2 and 32.0 gives
    // 5. Negative and non-finite sizes fall back to one cell, and huge ones stop at 1025.
    const Case cases[] = {{0.0f, 1},   {7.9f, 1}, {8.0f, 2},     {32.0f, 5},
                          {-16.0f, 1}, {NAN, 1},  {INFINITY, 1}, {1e9f, 1025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CStimulusMap m;
        std::string error;
        ASSERT_EQ(m.Init(nullptr, c.size, 8.0f, dir.path().string() + "/", error), 1);
        EXPECT_EQ(m.GetCellsAcross(), c.cells);
        EXPECT_EQ(m.GetCellsDown(), 2);
    }
    CStimulusMap m;
    std::string error;
    EXPECT_EQ(m.Init(nullptr, 8.0f, 8.0f, dir.path().string() + "/missing/", error), 0);
    EXPECT_EQ(error, "Unable to read file aiinfo.res");
    m.Reset();
    EXPECT_EQ(m.GetCellsAcross(), 1);
    // An empty store saves as a single zero byte.
    EXPECT_EQ(SaveBytes(m), std::vector<std::uint8_t>{0});
}

TEST_F(StimulusStoreTest, LoadKeepsSavedOrderAndRoundTripsByteForByte) {
    const std::vector<TraceFields> traces = perceptionwriter::SampleTraces(64.0f, 32.0f, 60);
    ASSERT_TRUE(LoadBytes(stimuli, perceptionwriter::BuildStimulusSection(traces)));
    EXPECT_EQ(stimuli.GetTraceCount(), 60);
    // The save walks cells row by row and sides in order; within one list the
    // traces keep the order they were read in.
    std::vector<TraceFields> expected = traces;
    // A trace belongs to the cell whose multiple of 8 is nearest, and each cell has 16 lists by
    // the low bits of the side. At 10, 10 with side 2, 1.25 rounds to cell 1, 1, so the key is (1
    // * 9 + 1) * 16 + 2 = 162; the 9 is the grid's width.
    const auto key = [&](const TraceFields& t) {
        const int cx = int(std::nearbyint(t.x * 0.125f)), cy = int(std::nearbyint(t.y * 0.125f));
        return (cy * 9 + cx) * 16 + (t.side & 15);
    };
    // The sort must be stable, since traces with equal keys share a list and have to keep the
    // order they were read in.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const TraceFields& a, const TraceFields& b) { return key(a) < key(b); });
    const std::vector<std::uint8_t> first = SaveBytes(stimuli);
    EXPECT_EQ(first, perceptionwriter::BuildStimulusSection(expected));
    CStimulusMap again;
    std::string error;
    ASSERT_EQ(again.Init(nullptr, 64.0f, 32.0f, dir.path().string() + "/", error), 1);
    ASSERT_TRUE(LoadBytes(again, first));
    EXPECT_EQ(SaveBytes(again), first);
    // A side beyond 15 is filed under its low bits and saved as it was.
    bool sawHighSide = false;
    for (int cy = 0; cy < 5; ++cy)
        for (int cx = 0; cx < 9; ++cx)
            for (const CStimulusTrace* t : again.GetCellTraces(cx, cy, 3))
                sawHighSide = sawHighSide || t->side == 19;
    EXPECT_TRUE(sawHighSide);
}

TEST_F(StimulusStoreTest, TracesOutsideTheGridOrNotFiniteAreDroppedAndCutSectionsChangeNothing) {
    std::vector<TraceFields> traces = perceptionwriter::SampleTraces(64.0f, 32.0f, 4);
    TraceFields bad = traces[0];
    // Cells reach 4 units either side of their centre, so on this 9 x 5 grid the limits are about
    // -4 to 68 across and -4 to 36 down. 68.1 / 8 is 8.51 and rounds to column 9, which does not
    // exist, while 67.9 still rounds to 8.
    const std::pair<float, float> points[] = {{-4.1f, 5.0f},     {5.0f, -4.1f}, {68.1f, 5.0f},
                                              {5.0f, 36.1f},     {NAN, 5.0f},   {5.0f, INFINITY},
                                              {-INFINITY, 1.0f}, {3e9f, 1.0f}};
    for (const auto& p : points) {
        bad.x = p.first;
        bad.y = p.second;
        traces.push_back(bad);
    }
    // The edge cells still hold a trace.
    bad.x = 67.9f;
    bad.y = 35.9f;
    traces.push_back(bad);
    const std::vector<std::uint8_t> section = perceptionwriter::BuildStimulusSection(traces);
    ASSERT_TRUE(LoadBytes(stimuli, section));
    // The four sample traces and the one in the edge cell remain; dropping the other eight does
    // not make the load fail.
    EXPECT_EQ(stimuli.GetTraceCount(), 5);
    EXPECT_EQ(stimuli.GetCellTraces(8, 4, traces[0].side & 15).size(), 1u);

    const std::vector<std::uint8_t> before = SaveBytes(stimuli);
    const std::int64_t live = CStimulusTracePool::Shared().GetLiveCount();
    // Each cut is a true prefix of a good section, starting with an empty one. A failed load must
    // keep the earlier contents and give back to the pool the traces it had already made, which
    // the live count after the loop shows.
    for (std::size_t cut = 0; cut < section.size(); cut += 7) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(
            LoadBytes(stimuli, std::vector<std::uint8_t>(section.begin(), section.begin() + long(cut))));
        EXPECT_EQ(SaveBytes(stimuli), before);
    }
    EXPECT_EQ(CStimulusTracePool::Shared().GetLiveCount(), live);
}

// A trace saved at tick t lasts through t + 1022 and goes at t + 1023. With t = 100 it is still
// there at 1122 and gone at 1123.
TEST_F(StimulusStoreTest, ALoadedTraceExpiresWhenTheWheelComesBackToItsSlot) {
    const std::int32_t ticks[] = {100, 0, 1, 1024, 5000, -7, INT_MIN, INT_MAX};
    for (std::int32_t t : ticks) {
        SCOPED_TRACE(t);
        TraceFields f;
        f.x = 10.0f;
        f.y = 10.0f;
        f.tick = t;
        f.side = 2;
        ASSERT_TRUE(LoadBytes(stimuli, perceptionwriter::BuildStimulusSection({f})));
        // Counting in unsigned lets the ticks wrap from INT_MAX to INT_MIN without signed
        // overflow, so the extreme start values run through the same loop.
        const std::uint32_t base = std::uint32_t(t);
        for (std::uint32_t step = 0; step < 1023; step += 1) {
            stimuli.Tick(std::int32_t(base + step));
            if (stimuli.GetTraceCount() != 1)
                FAIL() << "gone early at +" << step;
        }
        stimuli.Tick(std::int32_t(base + 1023u));
        EXPECT_EQ(stimuli.GetTraceCount(), 0);
        EXPECT_TRUE(stimuli.GetCellTraces(1, 1, 2).empty());
        EXPECT_EQ(stimuli.GetCurrentTick(), std::int32_t(base + 1023u));
    }
}

TEST_F(StimulusStoreTest, ADeathRemovesOnlyItsUnitsTracesOfItsSide) {
    std::vector<TraceFields> traces;
    const struct {
        std::int32_t id, side, tick;
        float x;
    } rows[] = {{7, 3, 10, 9.0f}, {7, 3, 900, 9.0f}, {7, 19, 55, 25.0f}, {7, 4, 10, 9.0f}, {8, 3, 10, 9.0f}};
    for (const auto& r : rows) {
        TraceFields f;
        f.unitId = r.id;
        f.side = r.side;
        f.tick = r.tick;
        f.x = r.x;
        f.y = 9.0f;
        traces.push_back(f);
    }
    ASSERT_TRUE(LoadBytes(stimuli, perceptionwriter::BuildStimulusSection(traces)));
    const std::int64_t live = CStimulusTracePool::Shared().GetLiveCount();
    // Sides are matched by their low four bits: 19 & 15 is 3, so the trace of side 19 goes along
    // with the two of side 3, although it lies in another cell. Unit 7's trace of side 4 and unit
    // 8's trace stay.
    stimuli.RemoveTracesOf(7, 3);
    EXPECT_EQ(stimuli.GetTraceCount(), 2);
    EXPECT_EQ(CStimulusTracePool::Shared().GetLiveCount(), live - 3);
    std::vector<std::int32_t> left;
    for (const CStimulusTrace* t : stimuli.GetCellTraces(1, 1, 3))
        left.push_back(t->unitId);
    EXPECT_EQ(left, std::vector<std::int32_t>{8});
    EXPECT_EQ(stimuli.GetCellTraces(1, 1, 4).size(), 1u);
    EXPECT_TRUE(stimuli.GetCellTraces(3, 1, 3).empty());
    // The lists stay sound: the rest still expires.
    for (std::int32_t t = 0; t < 1100; ++t)
        stimuli.Tick(t);
    // The 1100 ticks in a row exceed the 1023 a trace can last, so both remaining traces must be
    // gone.
    EXPECT_EQ(stimuli.GetTraceCount(), 0);
}

// ---------------------------------------------------------------------------
// Noises

class NoiseTest : public PerceptionTest {
protected:
    CStimulusMap& Stimuli() { return map.GetStimulusMap(); }
};

// The emitter is of side 1, so a listener is hostile when bit 1 of its enemies mask, the value 2,
// is set. Height counts towards the distance: 3 across and 3.9 up is about 4.92, within the reach
// of 5, while 4.1 up is about 5.08 and out of it.
TEST_F(NoiseTest, WhoHearsANoise) {
    FakeUnit& e = Add(1, 10.0f, 10.0f, 1);
    struct Case {
        const char* what;
        float x, y, z;
        std::uint32_t enemies;
        std::int32_t alert;
        bool heard;
    };
    // Hearing 1 x range 10 x loudness 0.5 = 5.0, a strict test.
    const Case cases[] = {
        {"inside", 14.0f, 10.0f, 0.0f, 2u, 0, true},
        {"exactly at the reach", 15.0f, 10.0f, 0.0f, 2u, 0, false},
        {"above, within 3D reach", 13.0f, 10.0f, 3.9f, 2u, 0, true},
        {"above, beyond 3D reach", 13.0f, 10.0f, 4.1f, 2u, 0, false},
        {"not hostile", 12.0f, 10.0f, 0.0f, 4u, 0, false},
        {"alert 899", 12.0f, 10.0f, 0.0f, 2u, 899, true},
        {"alert 900", 12.0f, 10.0f, 0.0f, 2u, 900, false},
    };
    std::int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUnit& b = Add(id++, c.x, c.y, 2);
        b.SetLocalPosition(Vector3{c.x, c.y, c.z});
        b.enemies = c.enemies;
        b.record.alert = c.alert;
        Stimuli().EmitNoise(e, 0.5f, 12);
        ASSERT_EQ(b.record.heard.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_EQ(b.record.heard[0].delay, 12);
            EXPECT_EQ(b.record.heard[0].event, 0);
            EXPECT_FLOAT_EQ(b.record.heard[0].x, 10.0f);
        }
        // The listener leaves the grid so that it cannot hear the noise of the next case.
        map.GetSectorGrid().RemoveObject(&b);
    }
}

TEST_F(NoiseTest, FiftyUnitsAwayNobodyHearsAndTheEmittersPlaceIsRecorded) {
    FakeUnit& e = Add(1, 5.0f, 5.0f, 1);
    FakeUnit& far = Add(2, 55.0f, 5.0f, 2);
    FakeUnit& near = Add(3, 30.0f, 5.0f, 2);
    far.enemies = near.enemies = 2u;
    // Hearing and loudness are made huge so that only the fixed limit of 50 units can shut a unit
    // out. It is strict: the far unit stands exactly 50 from the emitter and hears nothing.
    far.values.hearingRange = near.values.hearingRange = 1e6f;
    Stimuli().EmitNoise(e, 1e6f, 5);
    EXPECT_TRUE(far.record.heard.empty());
    ASSERT_EQ(near.record.heard.size(), 1u);
    // A sound made elsewhere is still filed at its maker.
    const Vector3 point{40.0f, 40.0f, 0.0f};
    near.record.heard.clear();
    // The search is centred on the given point, about 36.4 from the near unit and 38.1 from the
    // far one, so both hear it now, but the recorded position is the emitter's.
    Stimuli().EmitNoise(e, 1e6f, 5, &point);
    ASSERT_EQ(near.record.heard.size(), 1u);
    EXPECT_FLOAT_EQ(near.record.heard[0].x, 5.0f);
    EXPECT_FLOAT_EQ(near.record.heard[0].y, 5.0f);
    EXPECT_EQ(far.record.heard.size(), 1u); // within 50 of the point
}

TEST_F(NoiseTest, ShorterDelaysReplacePendingSoundsAndLongerOnesJoinThem) {
    FakeUnit& e = Add(1, 10.0f, 10.0f, 1);
    FakeUnit& b = Add(2, 12.0f, 10.0f, 2);
    b.enemies = 2u;
    // An entry of another event, 8, must survive even though its delay of 30 is longer than that
    // of each noise; only pending noises, event 0, are replaced.
    b.record.AddEvent(30, 8, "claim");
    Stimuli().EmitNoise(e, 1.0f, 20);
    Stimuli().EmitNoise(e, 1.0f, 25); // longer: beside
    ASSERT_EQ(b.record.heard.size(), 3u);
    Stimuli().EmitNoise(e, 1.0f, 20); // equal to one, shorter than the other: both go
    std::vector<std::pair<std::int32_t, std::int32_t>> got;
    for (const HeardSound& h : b.record.heard)
        got.push_back({h.delay, h.event});
    EXPECT_EQ(got, (std::vector<std::pair<std::int32_t, std::int32_t>>{{30, 8}, {20, 0}}));
}

TEST_F(NoiseTest, TheHeardLineIsBuiltOnlyWhileTheAiChannelIsOpen) {
    FakeUnit& e = Add(1, 10.0f, 10.0f, 1);
    FakeUnit& b = Add(2, 15.0f, 10.0f, 2);
    b.enemies = 2u;
    Stimuli().EmitNoise(e, 1.0f, 5);
    ASSERT_EQ(b.record.heard.size(), 1u);
    EXPECT_EQ(b.record.heard[0].text, "");
    {
        LogCapture open(kLogAi);
        // The delay of 4 is shorter than the pending 5, so this noise replaces the earlier one and
        // the record again holds a single entry, now with text.
        Stimuli().EmitNoise(e, 1.0f, 4);
    }
    ASSERT_EQ(b.record.heard.size(), 1u);
    EXPECT_EQ(b.record.heard[0].text, "Unit 2 heard unit 1 from 5.000000m distance");
}

TEST_F(NoiseTest, StepsAreLoudAsTheirTileAndLeaveNoTrace) {
    struct Case {
        int stepSound;
        bool heard;
    };
    for (const Case c : {Case{100, true}, Case{0, false}, Case{40, false}}) {
        SCOPED_TRACE(c.stepSound);
        // Units of earlier cases are taken out of the grid before the map is loaded anew. They
        // stay in the vector, so its size keeps giving unused ids.
        for (auto& u : units)
            map.GetSectorGrid().RemoveObject(u.get());
        aiinfowriter::AiInfoFields info;
        info.types = {{"0", "Mud", 1024, 1, 100, 100, c.stepSound}};
        ASSERT_EQ(Load(aimaptest::FlatZone(2, 2), info), 1);
        FakeUnit& e = Add(std::int32_t(units.size()) + 1, 10.0f, 10.0f, 1);
        FakeUnit& b = Add(std::int32_t(units.size()) + 1, 15.0f, 10.0f, 2);
        b.enemies = 2u;
        e.values.noiseMultiplier = 2.0f;
        // The tile's step sound counts as a percentage. 100 gives 2.0 * 0.3 * 10 = 6 units of
        // reach, past the listener at 5; 40 gives only 2.4, and 0 gives none.
        e.values.stepNoise = 0.3f; // loudness 0.6 x factor; hearing 10
        Stimuli().EmitStep(e);
        ASSERT_EQ(b.record.heard.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_EQ(b.record.heard[0].delay, kStepNoiseDelay);
        }
        EXPECT_EQ(Stimuli().GetTraceCount(), 0);
    }
}

TEST(StimulusMapLoad, AMissingTableFailsTheZoneLoadWithItsText) {
    testsupport::TempDir dir;
    const std::string archive = dir.file("zone.mpr");
    mapwriter::WriteArchive(aimaptest::FlatZone(1, 1), archive);
    aiinfowriter::AiInfoFields info;
    info.types = aimaptest::PlainTypes();
    // The pack is written and can be opened, but lacks the table's entry, so it is the table's own
    // error that must reach the map's error text.
    info.withNormal = false;
    aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
    CAIMap map;
    EXPECT_EQ(map.Load(archive, dir.path().string() + "/"), 0);
    EXPECT_EQ(map.GetLastError(), "CAIMap::Load.\n Can't open file \"normal.dat\"");
    EXPECT_FALSE(map.IsLoaded());
}

} // namespace
} // namespace perceptiontest

namespace perceptiontest {
namespace {

// A map made before any trace exists and destroyed at exit, after the pool's
// first user, still gives its traces back.
CStimulusMap& LastingMap() {
    static CStimulusMap m;
    return m;
}
// This reference makes the map before the tests run. Statics are destroyed in reverse order of
// construction, so the map outlives those first made during a test, and its traces must still have
// a pool to return to.
[[maybe_unused]] CStimulusMap& lastingMap = LastingMap();

TEST(StimulusMapLifetime, AMapDestroyedAtExitStillReturnsItsTraces) {
    CStimulusMap& m = LastingMap();
    std::string error;
    // The folder does not exist, so no table can be read and the result is left unchecked. The
    // grid is still needed, since all eight traces must find a cell in it.
    m.Init(nullptr, 32.0f, 32.0f, "/nonexistent-folder/", error);
    const std::vector<std::uint8_t> section =
        perceptionwriter::BuildStimulusSection(perceptionwriter::SampleTraces(32.0f, 32.0f, 8));
    CMemoryStream s;
    s.Write(section.data(), int(section.size()));
    s.Seek(0);
    ASSERT_TRUE(m.Load(s));
    EXPECT_EQ(m.GetTraceCount(), 8); // left loaded for the exit
}

} // namespace
} // namespace perceptiontest
