/*
 * Checks which ambient loops and one-shots the terrain asks for around a listener. A sound manager
 * that plays nothing records the starts, level changes and stops, and hands out the ids by which
 * the terrain later adjusts or stops a loop. Each test loads a small map of uniform sectors,
 * places the listener, ticks the terrain through UpdateAmbientSounds or Segment, and compares the
 * record with what that position should give. The record is not cleared within a test, so counts
 * after a second step include the first. The listener has to be set before the tick that should
 * hear from it.
 */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "sound/sound_services.h"
#include "terrain_fixture.h"

namespace {

class RecordingSound : public ISoundManager {
public:
    struct Play {
        std::string name;
        int priority, level, pan;
        bool loop, heightFade, speech;
        int id;
    };
    struct PlayAt {
        std::string name;
        int priority;
        float x, y, z, minDistance, maxDistance;
        bool loop, speech;
    };
    struct Level {
        int id, level, pan;
    };

    int PlaySample(const std::string& name, int priority, int level, int pan, bool loop, bool heightFade,
                   bool speech) override {
        // The record takes nextId before the return raises it, so Play::id equals the id the
        // terrain receives. Positioned plays draw from the same counter, which keeps ids unique
        // across both.
        plays.push_back({name, priority, level, pan, loop, heightFade, speech, nextId});
        return nextId++;
    }
    int PlaySampleAt(const std::string& name, int priority, float x, float y, float z, float minDistance,
                     float maxDistance, bool loop, bool speech) override {
        playsAt.push_back({name, priority, x, y, z, minDistance, maxDistance, loop, speech});
        return nextId++;
    }
    int SetSampleLevel(int id, int level, int pan) override {
        levels.push_back({id, level, pan});
        return 1;
    }
    int StopSample(int id) override {
        stops.push_back(id);
        return -1;
    }
    SoundSampleData FindSample(const std::string& name) override {
        finds.push_back(name);
        // Names match exactly, case included. A hit points at the one-byte member, so the data
        // lasts as long as this object.
        return samples.count(name) ? SoundSampleData{&byte, 1} : SoundSampleData{};
    }
    SoundListener GetListener() override { return listener; }
    int PlaySequence(const std::vector<std::string>&, int, float, float, float, float, float) override {
        return -1;
    }
    void MoveSample(int, float, float, float) override {}
    bool IsSamplePlaying(int) override { return false; }

    SoundListener listener;
    std::set<std::string> samples;
    std::vector<Play> plays;
    std::vector<PlayAt> playsAt;
    std::vector<Level> levels;
    std::vector<int> stops;
    std::vector<std::string> finds;
    int nextId = 1;
    std::uint8_t byte = 0;
};

class AmbientTest : public terraintest::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        terrain.SetSoundManager(&sound);
    }
    void TearDown() override {
        // Clear runs while the recorder is still attached; detaching follows before the fixture's
        // own sound member is destroyed.
        terrain.Clear();
        terrain.SetSoundManager(nullptr);
        TerrainTest::TearDown();
    }
    // A map whose sector i has every ground tile of kinds[i].
    mapwriter::ArchiveFields Kinds(int width, int height, const std::vector<int>& kinds) {
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(width, height, 0);
        fields.map.kinds.assign(16, 0);
        // Entry k maps to kind k, so a tile value written below is directly its surface kind. The
        // kinds argument must not have more entries than the map has sectors.
        for (int k = 0; k < 16; ++k)
            fields.map.kinds[std::size_t(k)] = k;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            fields.sectors[i].groundTiles.assign(256, std::uint16_t(kinds[i]));
        return fields;
    }
    RecordingSound sound;
};

TEST_F(AmbientTest, OneKindAllAroundPlaysOneLoop) {
    ASSERT_EQ(Load(Kinds(3, 3, std::vector<int>(9, 0))), 1);
    sound.listener = {48.0f, 48.0f, 0.0f, 1.0f, 0.0f};
    terrain.UpdateAmbientSounds();
    ASSERT_EQ(sound.plays.size(), 1u);
    const RecordingSound::Play& p = sound.plays[0];
    EXPECT_EQ(p.name, "ambient\\Tolvar\\Grass\\circle.wav");
    EXPECT_EQ(p.priority, 1000);
    // With the fall-off used in the three-loop test, the centre cell gives 100, the four cells at
    // 32 units about 55.6 and the four corners about 11.1. The root of the summed squares is about
    // 151, so the cap decides.
    EXPECT_EQ(p.level, 100); // the root of all nine cells' squared levels, at most 100
    EXPECT_TRUE(p.loop);
    EXPECT_TRUE(p.heightFade);
    EXPECT_FALSE(p.speech);
    EXPECT_EQ(terrain.GetAmbientSlots()[0].kind, 0);
    EXPECT_EQ(terrain.GetAmbientSlots()[0].soundId, p.id);
    EXPECT_EQ(terrain.GetAmbientSlots()[1].kind, -1);
    // The next tick keeps the loop and sets its level.
    terrain.UpdateAmbientSounds();
    EXPECT_EQ(sound.plays.size(), 1u);
    ASSERT_EQ(sound.levels.size(), 1u);
    EXPECT_EQ(sound.levels[0].id, p.id);
    EXPECT_EQ(sound.levels[0].level, 100);
    EXPECT_TRUE(sound.stops.empty());
}

TEST_F(AmbientTest, ListenerOnItsOwnSectorCentrePansStraight) {
    ASSERT_EQ(Load(Kinds(1, 1, {7})), 1);
    sound.listener = {16.0f, 16.0f, 0.0f, 0.0f, 1.0f};
    terrain.UpdateAmbientSounds();
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].name, "ambient\\Tolvar\\road\\circle.wav");
    EXPECT_EQ(sound.plays[0].level, 100);
    // At zero distance the surface lies in no direction, so neither side is favoured.
    EXPECT_EQ(sound.plays[0].pan, 0);
}

TEST_F(AmbientTest, UpToThreeLoopsPannedTowardTheirSurfaces) {
    ASSERT_EQ(Load(Kinds(3, 1, {0, 7, 6})), 1);
    sound.listener = {48.0f, 16.0f, 0.0f, 0.0f, 1.0f}; // facing north
    terrain.UpdateAmbientSounds();
    ASSERT_EQ(sound.plays.size(), 3u);
    EXPECT_EQ(sound.plays[0].name, "ambient\\Tolvar\\road\\circle.wav");
    EXPECT_EQ(sound.plays[0].level, 100);
    EXPECT_EQ(sound.plays[1].name, "ambient\\Tolvar\\Grass\\circle.wav");
    EXPECT_EQ(sound.plays[1].pan, -30); // west, held to grass's pan limit
    // The level falls with the squared distance and reaches zero at 48 units: 32 units away gives
    // (2304 - 1024) / 2304, or 55.6 percent, rounded to 56.
    EXPECT_EQ(sound.plays[1].level, int(std::nearbyint((2304.0f - 1024.0f) / 2304.0f * 100.0f)));
    EXPECT_EQ(sound.plays[2].name, "ambient\\Tolvar\\water\\circle.wav");
    EXPECT_EQ(sound.plays[2].pan, 100);
    // Moving off the grass stops its loop and keeps the others.
    sound.listener.x = 80.0f;
    // Water is now under the listener at 100, road is 32 units off at 56, and grass, 64 units off,
    // is out of reach. Slots are ordered by level, so road moves from slot 0 to slot 1 without its
    // loop being stopped.
    terrain.UpdateAmbientSounds();
    EXPECT_EQ(sound.stops, (std::vector<int>{sound.plays[1].id}));
    EXPECT_EQ(terrain.GetAmbientSlots()[0].kind, 6);
    EXPECT_EQ(terrain.GetAmbientSlots()[1].kind, 7);
    EXPECT_EQ(terrain.GetAmbientSlots()[2].kind, -1);
}

TEST_F(AmbientTest, OneShotsComeFromTheTimeOfDayFolderNumberedByDayCount) {
    sound.samples = {"ambient\\Ennsk\\Grass\\day\\1.wav", "ambient\\Ennsk\\Grass\\day\\2.wav",
                     "ambient\\Ennsk\\Grass\\day\\3.wav", "ambient\\Ennsk\\Grass\\day\\5.wav"};
    ASSERT_EQ(Load(Kinds(3, 3, std::vector<int>(9, 0)), "ennsk"), 1);
    // Counting ends at the first gap: 1, 2 and 3 exist, 4 does not, so 5 is not reached.
    EXPECT_EQ(terrain.GetDaySampleCount(0), 3);
    EXPECT_EQ(terrain.GetDaySampleCount(7), 0);
    host.hour = 20.0f;
    sound.listener = {48.0f, 48.0f, 2.0f, 1.0f, 0.0f};
    for (int i = 0; i < 1000; ++i)
        terrain.UpdateAmbientSounds();
    // About 60 shots are expected with a standard deviation near 7.5, so both bounds lie more than
    // five deviations out.
    EXPECT_GT(sound.playsAt.size(), 20u); // 6 in 100 per tick
    EXPECT_LT(sound.playsAt.size(), 120u);
    std::set<std::string> names;
    for (const RecordingSound::PlayAt& p : sound.playsAt) {
        names.insert(p.name);
        EXPECT_EQ(p.priority, 1);
        EXPECT_EQ(p.minDistance, 32.0f);
        EXPECT_EQ(p.maxDistance, 48.0f);
        EXPECT_FALSE(p.loop);
        EXPECT_FALSE(p.speech);
        // Within 16 units of one of the nine sector centres.
        const float cx = std::floor(p.x / 32.0f) * 32.0f + 16.0f;
        EXPECT_LE(std::fabs(p.x - cx), 16.0f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LT(p.x, 96.0f);
    }
    // Only day files were offered to the lookup, yet evening names are played: the day count sets
    // the range of numbers and the hour picks the folder.
    EXPECT_EQ(names, (std::set<std::string>{"ambient\\Ennsk\\Grass\\evening\\1.wav",
                                            "ambient\\Ennsk\\Grass\\evening\\2.wav",
                                            "ambient\\Ennsk\\Grass\\evening\\3.wav"}));
}

TEST_F(AmbientTest, LavaLoopsButNeverPlaysOneShots) {
    // A day sample is present, so the silence comes from the kind and not from a missing file; at
    // 6 in 100 per tick, 500 ticks would give about 30 shots.
    sound.samples = {"ambient\\Tolvar\\lava\\day\\1.wav"};
    ASSERT_EQ(Load(Kinds(1, 1, {13})), 1);
    sound.listener = {10.0f, 10.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 500; ++i)
        terrain.UpdateAmbientSounds();
    EXPECT_TRUE(sound.playsAt.empty());
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].name, "ambient\\Tolvar\\lava\\circle.wav");
}

TEST_F(AmbientTest, StoppingAndUnloadingSilenceTheLoops) {
    ASSERT_EQ(Load(Kinds(3, 1, {0, 7, 6})), 1);
    sound.listener = {48.0f, 16.0f, 0.0f, 1.0f, 0.0f};
    ASSERT_TRUE(terrain.GetFlags() & kTerrainAmbientSounds);
    terrain.Segment();
    ASSERT_EQ(sound.plays.size(), 3u);
    terrain.StopAmbientSounds();
    EXPECT_EQ(sound.stops.size(), 3u);
    // Stopping clears the flag too; otherwise the next Segment would start the three loops again.
    EXPECT_FALSE(terrain.GetFlags() & kTerrainAmbientSounds);
    for (const AmbientSlot& s : terrain.GetAmbientSlots())
        EXPECT_EQ(s.kind, -1);
    terrain.Segment(); // the flag is off: nothing starts
    EXPECT_EQ(sound.plays.size(), 3u);
    terrain.SetFlags(terrain.GetFlags() | kTerrainAmbientSounds);
    terrain.Segment();
    EXPECT_EQ(sound.plays.size(), 6u);
    terrain.Unload();
    // Three stops from the earlier call plus the three restarted loops that Unload ends.
    EXPECT_EQ(sound.stops.size(), 6u);
}

TEST_F(AmbientTest, ListenerFarOutsideOrBrokenPlaysNothing) {
    ASSERT_EQ(Load(Kinds(1, 1, {0})), 1);
    sound.listener = {500.0f, 500.0f, 0.0f, 1.0f, 0.0f};
    terrain.UpdateAmbientSounds();
    sound.listener = {std::nanf(""), 5.0f, 0.0f, 1.0f, 0.0f};
    terrain.UpdateAmbientSounds();
    // 1e30 does not fit an int, and converting such a float is undefined behaviour, so its range
    // matters before a sector index is made from it.
    sound.listener = {1e30f, 5.0f, 0.0f, 1.0f, 0.0f};
    terrain.UpdateAmbientSounds();
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_TRUE(sound.playsAt.empty());
}

} // namespace
