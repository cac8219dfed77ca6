/*
 * Checks the weather's mode changes, fades, rain sound, cell hashes, particle placement and wind
 * curves against numbers worked out by hand. The fade and particle tests call Start with a mode, a
 * fade length and a start tick, then UpdateFade with a later tick, and only then read the
 * intensity or call BuildField, because the field depends on the intensity the last update set.
 * The curve tests seed the runtime generator before Init, which makes its draws repeatable.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime_rand.h"
#include "sound/sound_services.h"
#include "terrain/weather.h"

namespace {

// Records what the weather asks of the sound manager.
class RecordingSounds : public ISoundManager {
public:
    int PlaySample(const std::string& name, int priority, int level, int pan, bool loop, bool,
                   bool) override {
        played.push_back(name);
        lastPriority = priority;
        lastLevel = level;
        lastPan = pan;
        lastLoop = loop;
        return playAnswer;
    }
    int PlaySampleAt(const std::string&, int, float, float, float, float, float, bool, bool) override {
        return -1;
    }
    int SetSampleLevel(int id, int level, int) override {
        levels.push_back({id, level});
        return 0;
    }
    int StopSample(int id) override {
        stopped.push_back(id);
        return -1;
    }
    SoundSampleData FindSample(const std::string&) override { return {}; }
    SoundListener GetListener() override { return {}; }
    int PlaySequence(const std::vector<std::string>&, int, float, float, float, float, float) override {
        return -1;
    }
    void MoveSample(int, float, float, float) override {}
    bool IsSamplePlaying(int) override { return false; }

    int playAnswer = 0;
    std::vector<std::string> played;
    // Level and pan start at -1, so a recorded level of 0 can only come from a real call.
    int lastPriority = 0, lastLevel = -1, lastPan = -1;
    bool lastLoop = false;
    std::vector<std::pair<int, int>> levels;
    std::vector<int> stopped;
};

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override { weather.SetSoundManager(&sounds); }
    // Declared before the weather and so destroyed after it: the pointer given in SetUp stays
    // valid for the weather's whole life.
    RecordingSounds sounds;
    CWeather weather;
};

TEST_F(WeatherTest, RainFadesInAndOutWithItsSound) {
    // Sound id 0 is a real sound.
    weather.Start(CWeather::kRain, 100.0f, 0.0f);
    ASSERT_EQ(sounds.played, std::vector<std::string>{"nature\\rain\\circle.wav"});
    EXPECT_EQ(sounds.lastPriority, 1000);
    EXPECT_EQ(sounds.lastLevel, 0);
    EXPECT_TRUE(sounds.lastLoop);
    EXPECT_EQ(weather.GetSound(), 0);
    EXPECT_EQ(weather.GetMode(), CWeather::kRain);
    struct Step {
        float tick;
        int intensity;
        int level;
        int mode;
    };
    // The fade is eased, not linear: at a quarter of the way a straight line would give 16 of 64,
    // but 9 is expected. The curve (1 - cos(pi p)) / 2 fits: 0.146 at p = 0.25, so 9.4 of 64 and
    // 14.6 of 100.
    const Step steps[] = {
        {0, 0, 0, 1}, {25, 9, 15, 1}, {50, 32, 50, 1}, {100, 64, 100, 1}, {101, 64, 100, 1}};
    for (const Step& s : steps) {
        sounds.levels.clear();
        weather.UpdateFade(s.tick);
        EXPECT_EQ(weather.GetIntensity(), s.intensity) << s.tick;
        // One level goes out per update, even after the fade has ended.
        ASSERT_EQ(sounds.levels.size(), 1u) << s.tick;
        EXPECT_EQ(sounds.levels[0], std::make_pair(0, s.level)) << s.tick;
        EXPECT_EQ(weather.GetMode(), s.mode);
    }
    // This fade starts at tick 200 and lasts 100. Until it ends the mode is still rain and the
    // sound plays on; only the update past tick 300 switches the mode, stops the sound and forgets
    // its id.
    weather.Start(CWeather::kClear, 100.0f, 200.0f);
    EXPECT_TRUE(sounds.stopped.empty());
    weather.UpdateFade(250.0f);
    EXPECT_EQ(weather.GetIntensity(), 32);
    EXPECT_EQ(weather.GetMode(), CWeather::kRain);
    weather.UpdateFade(301.0f);
    EXPECT_EQ(weather.GetMode(), CWeather::kClear);
    EXPECT_EQ(sounds.stopped, std::vector<int>{0});
    EXPECT_EQ(weather.GetSound(), -1);
}

TEST_F(WeatherTest, AFailedPlayLeavesNoSound) {
    sounds.playAnswer = -1;
    // A fade of length 0 is complete at the next update, so tick 1 already gives 64. With no sound
    // id held, neither the update may send a level nor Reset a stop.
    weather.Start(CWeather::kRain, 0.0f, 0.0f);
    EXPECT_EQ(weather.GetSound(), -1);
    weather.UpdateFade(1.0f);
    EXPECT_EQ(weather.GetIntensity(), 64);
    EXPECT_TRUE(sounds.levels.empty());
    weather.Reset();
    EXPECT_TRUE(sounds.stopped.empty());
}

TEST_F(WeatherTest, UnknownModesAreIgnored) {
    weather.Start(CWeather::kSnow, 0.0f, 0.0f);
    for (int mode : {-1, 3, 255}) {
        weather.Start(mode, 10.0f, 5.0f);
        EXPECT_EQ(weather.GetTarget(), CWeather::kSnow) << mode;
    }
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(WeatherTest, TheFallSpeedNeverReachesZero) {
    struct Case {
        int mode;
        float windZ;
        float fall;
    };
    // Rain falls at -0.5 and snow at -0.1, plus the wind's upward part, capped at -0.01. Rain with
    // wind 0.5 would sum to 0 and with 2.0 to 1.5, so both give -0.01; snow with -0.2 gives -0.3.
    const Case cases[] = {{CWeather::kRain, 0.0f, -0.5f},
                          {CWeather::kRain, 0.5f, -0.01f},
                          {CWeather::kRain, 2.0f, -0.01f},
                          {CWeather::kSnow, 0.1f, -0.01f},
                          {CWeather::kSnow, -0.2f, -0.3f}};
    for (const Case& c : cases) {
        weather.SetWind(Vector3{0, 0, 1}, c.windZ);
        EXPECT_FLOAT_EQ(weather.FallSpeed(c.mode), c.fall) << c.mode << " " << c.windZ;
    }
}

TEST(WeatherHash, CellHashesFromTheTables) {
    struct Case {
        std::int32_t n, m;
        std::uint32_t rain, snow;
    };
    // Each hash is a table entry plus multiples of n and m, kept to 16 bits: 172 n + 13 m for
    // rain, -30064 n + 17843 m for snow. Cell (-1, 0) gives 43 - 172 = -129 for rain, which wraps
    // to 65407.
    const Case cases[] = {{0, 0, 17, 5417},
                          {1, 2, 942 + 172 + 26, (12942u + 2u * 17843u - 30064u) & 0xFFFFu},
                          {-1, 0, (43u - 172u) & 0xFFFFu, (2343u + 30064u) & 0xFFFFu},
                          {0, 1, 43 + 13, 2343 + 17843}};
    for (const Case& c : cases) {
        EXPECT_EQ(CWeather::RainHash(c.n, c.m), c.rain) << c.n << "," << c.m;
        EXPECT_EQ(CWeather::SnowHash(c.n, c.m), c.snow) << c.n << "," << c.m;
    }
}

TEST_F(WeatherTest, ARainParticleWorkedByHand) {
    weather.Start(CWeather::kRain, 0.0f, 0.0f);
    // With a zero fade length this update brings full intensity, so no cell is left out: 40 cells
    // each way and the centre make 81 by 81.
    weather.UpdateFade(0.0f);
    std::vector<WeatherParticle> field;
    weather.BuildField(Vector3{0, 0, 40}, 0.0f, field);
    ASSERT_FALSE(field.empty());
    // Cell (0, 0) comes last: hash 17, generation 0, phase 17, height 31.5;
    // the jitters of generation 0 are all -128.
    const WeatherParticle& p = field.back();
    ASSERT_EQ(p.rowOffset, 0);
    ASSERT_EQ(p.columnOffset, 0);
    // A jitter of -128 is scaled by 0.5 / 128 across and 10 / 128 in height: -0.5 for x and y, and
    // 31.5 - 10 = 21.5 for z.
    EXPECT_FLOAT_EQ(p.position.x, -0.5f);
    EXPECT_FLOAT_EQ(p.position.y, -0.5f);
    EXPECT_FLOAT_EQ(p.position.z, 21.5f);
    EXPECT_EQ(p.variant, 0);
    EXPECT_EQ(field.size(), 81u * 81u);
}

TEST_F(WeatherTest, ASnowFlakeWorkedByHand) {
    weather.Start(CWeather::kSnow, 0.0f, 0.0f);
    weather.UpdateFade(0.0f);
    std::vector<WeatherParticle> field;
    // Cell (0, 0): hash 5417 + time 583 = 6000, generation 6, phase 0, so
    // it sits at the centre height 40; jitters of generation 6: x (-354 &
    // 255) - 128 = 30, y (402 & 255) - 128 = 18, z (-762 & 255) - 128 = -122.
    weather.BuildField(Vector3{0, 0, 40}, 583.0f, field);
    ASSERT_FALSE(field.empty());
    const WeatherParticle& p = field.back();
    ASSERT_EQ(p.rowOffset, 0);
    ASSERT_EQ(p.columnOffset, 0);
    EXPECT_FLOAT_EQ(p.position.x, 30.0f * 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(p.position.y, 18.0f * 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(p.position.z, 40.0f - 122.0f * 10.0f / 128.0f);
    EXPECT_EQ(p.variant, 2);
}

TEST_F(WeatherTest, IntensityZeroDrawsNothingAndRainNearTheGroundStaysInItsWindow) {
    weather.Start(CWeather::kRain, 100.0f, 0.0f);
    weather.UpdateFade(0.0f);
    ASSERT_EQ(weather.GetIntensity(), 0);
    std::vector<WeatherParticle> field;
    weather.BuildField(Vector3{0, 0, 40}, 0.0f, field);
    EXPECT_TRUE(field.empty());
    weather.UpdateFade(200.0f);
    weather.BuildField(Vector3{3, 4, 0}, 77.0f, field);
    ASSERT_FALSE(field.empty());
    // For a viewer at height 0 the unjittered heights run from 0 to 30, so the jitter widens the
    // window to -10 to 40; 1e-3 allows for rounding.
    for (const WeatherParticle& p : field) {
        // Before the height jitter of up to 10 either way.
        EXPECT_GE(p.position.z, -10.0f - 1e-3f);
        EXPECT_LE(p.position.z, 30.0f + 10.0f + 1e-3f);
    }
}

TEST(WindCurves, SeedOneGivesSmoothCurvesOfTheAmplitude) {
    RuntimeSeedRand(1);
    CWeather weather;
    weather.Init();
    for (int c = 0; c < 5; ++c) {
        const WindCurve& curve = weather.Curve(c);
        const auto& s = curve.Samples();
        double sum = 0;
        for (float v : s)
            sum += double(v) * v;
        EXPECT_NEAR(std::sqrt(sum / 128.0), 0.5, 1e-4) << c;
        // The shift moved samples 20 places down and left the last 20.
        for (int i = 88; i < 108; ++i)
            EXPECT_EQ(s[std::size_t(i)], s[std::size_t(i + 20)]) << c << " " << i;
        // Each segment runs from its sample to the next.
        for (int k = 0; k < 127; ++k) {
            EXPECT_NEAR(curve.Evaluate(k, 0.0f), s[std::size_t(k)], 1e-5f) << c << " " << k;
            EXPECT_NEAR(curve.Evaluate(k, 1.0f), s[std::size_t(k + 1)], 1e-4f) << c << " " << k;
        }
        // Segment 127 has no following sample and -1 no sample at all; both give 0.
        EXPECT_EQ(curve.Evaluate(127, 0.5f), 0.0f);
        EXPECT_EQ(curve.Evaluate(-1, 0.5f), 0.0f);
    }
    // The five curves differ: each takes its own draws.
    EXPECT_NE(weather.Curve(0).Samples()[0], weather.Curve(1).Samples()[0]);
    // The same seed makes the same curves.
    RuntimeSeedRand(1);
    // The first Init moved the generator on, so without the new seed this one would make different
    // curves.
    CWeather again;
    again.Init();
    EXPECT_EQ(again.Curve(4).Samples(), weather.Curve(4).Samples());
}

TEST_F(WeatherTest, SnowAboveHeight123GetsNoHeightTurbulence) {
    RuntimeSeedRand(1);
    weather.Init();
    const Vector3 high{0.0f, 0.0f, 124.5f};
    const Vector3 d = weather.SnowDrift(high);
    EXPECT_EQ(d.z, 124.5f);
    const Vector3 low = weather.SnowDrift(Vector3{0.0f, 0.0f, 10.25f});
    // Height 10.25 picks segment 10 at fraction 0.25 of curve 4, whose value is added to the
    // height.
    EXPECT_NEAR(low.z, 10.25f + weather.Curve(4).Evaluate(10, 0.25f), 1e-6f);
}

} // namespace
