// The world clock, night level, sun and the weather of the server world.
#include <cmath>

#include "foundation/stream.h"
#include "world_fixture.h"

namespace {

using namespace worldfakes;

// Drives a server world built on fakes and checks its clock, night level, sun, the players' game
// time and the weather. Weather is reached through EnvironmentPass, which takes its decisions from
// the shared random generator, so a test that needs a certain outcome first finds a seed for it
// with FindSeed, and the rain test also counts the words a pass draws. News for players appears as
// bits in a fake player's resend mask, while strikes and tornadoes collect in the weather fake.
// Both pile up, so tests clear them or compare counts.
class ClockTest : public ServerWorldTest {};

// The level is 0 from 8:00 to 20:00, then climbs by a quarter an hour, so 22:00 gives (22 - 20) /
// 4 = 0.5 and 21.99 gives 0.4975. After midnight it stays at 1 and drops straight to 0 at 8:00.
// IsNight follows the hour and not the level: it holds from 22:00 until just before 6:00, so 6:00
// is not night although its level is still 1.
TEST_F(ClockTest, NightLevelAndNightFollowTheTimeOfDay) {
    struct Case {
        float hour;
        float night;
        bool isNight;
    };
    const Case cases[] = {{8.0f, 0.0f, false},  {20.0f, 0.0f, false},    {22.0f, 0.5f, true},
                          {7.99f, 1.0f, false}, {21.0f, 0.25f, false},   {6.0f, 1.0f, false},
                          {5.99f, 1.0f, true},  {23.5f, 0.875f, true},   {12.0f, 0.0f, false},
                          {0.0f, 1.0f, true},   {21.99f, 0.4975f, false}};
    // A stopped clock keeps the hour exactly where each case puts it.
    world->SetWorldTimeSpeed(0.0f);
    for (const Case& c : cases) {
        world->SetWorldTime(c.hour);
        EXPECT_NEAR(world->GetTimeOfDay(), c.hour, 1e-4f) << c.hour;
        EXPECT_NEAR(world->GetNightLevel(), c.night, 1e-4f) << c.hour;
        EXPECT_EQ(world->IsNight(), c.isNight) << c.hour;
        // The environment pass keeps the level it read.
        EXPECT_NEAR(world->GetNightLevelState(), c.night, 1e-4f) << c.hour;
    }
}

TEST_F(ClockTest, SpeedKeepsTheTimeOfDayAndANonPositiveScaleStopsTheClock) {
    struct Case {
        float speed;
        std::int32_t scale;
        float expectedSpeed;
    };
    // A negative speed asks for the default time scale, so -1 with scale 60 runs at 60. If that
    // scale is itself zero or negative the clock stops, as it does for a speed of 0, NaN or
    // infinity.
    const Case cases[] = {{2.0f, 60, 2.0f}, {-1.0f, 60, 60.0f}, {-1.0f, 0, 0.0f},    {-5.0f, -3, 0.0f},
                          {0.0f, 60, 0.0f}, {NAN, 60, 0.0f},    {INFINITY, 60, 0.0f}};
    for (const Case& c : cases) {
        GetSettings().defaultTimeScale = c.scale;
        world->SetWorldTimeSpeed(1.0f);
        world->SetWorldTime(10.0f);
        // Seven ticks at speed 1 bring the clock to 10 + 7/15, about 10.467. The speed then
        // changes away from the hour that was set, so a change that fell back to 10.0 would show.
        for (int i = 0; i < 7; ++i)
            world->WorldTick(false);
        const float before = world->GetTimeOfDay();
        world->SetWorldTimeSpeed(c.speed);
        float hour = 0.0f, speed = -1.0f;
        world->GetTimeAndSpeed(hour, speed);
        EXPECT_NEAR(hour, before, 1e-4f) << c.speed << " " << c.scale;
        EXPECT_NEAR(speed, c.expectedSpeed, 1e-3f) << c.speed << " " << c.scale;
        EXPECT_TRUE(std::isfinite(hour));
        for (int i = 0; i < 30; ++i)
            world->WorldTick(false);
        // Speed s: one game hour lasts 15·s ticks; a stopped clock keeps its time.
        const float expected = c.expectedSpeed > 0.0f ? before + 30.0f / (15.0f * c.expectedSpeed) : before;
        // At speed 2 the 30 ticks add 30 / 30 = 1 hour; at speed 60 they add 30 / 900, about
        // 0.033.
        EXPECT_NEAR(world->GetTimeOfDay(), expected, 1e-3f) << c.speed << " " << c.scale;
    }
}

// An empty list still writes its terminator, so the stream holds one byte and not none.
TEST_F(ClockTest, ObjectListWriterEndsWithAZeroByte) {
    CMemoryStream empty;
    CWorld::WriteObjectList(empty, {});
    ASSERT_EQ(empty.GetSize(), 1);
    EXPECT_EQ(empty.GetBuffer()[0], 0);
}

TEST_F(ClockTest, MapsPathAndUnitLookup) {
    EXPECT_EQ(world->GetMapsPath(), world->GetWorkPath() + "maps\\");
    AddUnit(7, {1, 1, 0}, false, 30);
    AddUnit(8, {1, 1, 0});
    // Object 7 was added, yet GetUnit answers null for it just as for the absent id 9. Callers
    // can't tell the two apart by this lookup.
    EXPECT_EQ(world->GetUnit(7), nullptr);
    EXPECT_EQ(world->GetUnit(8), world->GetObjectById(8));
    EXPECT_EQ(world->GetUnit(9), nullptr);
}

TEST_F(ClockTest, WindIsClampedAndResent) {
    // Intensity is held between 0 and 1. NaN has to come out as 0 by a rule of its own, because it
    // fails both comparisons of an ordinary clamp.
    const float cases[][2] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {NAN, 0.0f}};
    FakePlayer& p = players.Add(0);
    for (const auto& c : cases) {
        p.resend = 0;
        world->SetWind({0, 0, -1}, c[0]);
        EXPECT_EQ(world->GetSunIntensity(), c[1]) << c[0];
        // Equality on the whole mask also proves that no other resend bit was raised, which is why
        // the mask is zeroed before each call.
        EXPECT_EQ(p.resend, kResendSun);
    }
    EXPECT_EQ(world->GetSunDirection().z, -1.0f);
}

TEST_F(ClockTest, SettingTheSpeedRunsTheEnvironmentPassTwiceAndTheTimeOnce) {
    FakeObject& unit = AddUnit(3, {0, 0, 0});
    world->SetWorldTimeSpeed(3.0f);
    // The unit's refresh counter stands in for the number of environment passes. It is never reset
    // here, so the single pass of SetWorldTime takes it from 2 to 3.
    EXPECT_EQ(unit.refreshes, 2);
    world->SetWorldTime(4.0f);
    EXPECT_EQ(unit.refreshes, 3);
}

TEST_F(ClockTest, GameTimeNeverRunsBackwards) {
    world->SetZoneType(kZoneGame);
    world->SetWorldTimeSpeed(1.0f); // 1/15 hour per tick
    FakePlayer& ahead = players.Add(0);
    FakePlayer& behind = players.Add(1);
    // The 30 ticks run before the players' stamps and times are written, so nothing the ticks do
    // to them reaches the sums below.
    for (int i = 0; i < 30; ++i)
        world->WorldTick(false);
    // A stamp of 1000 lies ahead of the world's tick 30. The elapsed time then counts as zero
    // instead of negative, and only the 2 hours passed in are added: 5 + 2 = 7. The other player
    // also gains its 30 ticks: 5 + 2 + 30/15 = 9. Both stamps end at 30.
    ahead.gtimeTick = 1000;
    ahead.gtime = 5.0f;
    behind.gtimeTick = 0;
    behind.gtime = 5.0f;
    world->AdvanceGameTime(2.0f);
    EXPECT_FLOAT_EQ(ahead.gtime, 7.0f);
    EXPECT_NEAR(behind.gtime, 5.0f + 2.0f + 30.0f / 15.0f, 1e-4f);
    EXPECT_EQ(ahead.gtimeTick, 30);
    EXPECT_EQ(behind.gtimeTick, 30);
}

// Seeds until the first word of the table satisfies the test.
template <class Pred> std::uint32_t FindSeed(Pred pred) {
    // The search is bounded. If no seed fits, the test is marked failed but goes on with seed 1,
    // so later expectations may fail as well.
    for (std::uint32_t seed = 1; seed < 100000; ++seed) {
        SeedShared(seed);
        // The test works on a copy, so the words it draws are not taken from the shared generator.
        CRandom copy = SharedRandom();
        if (pred(copy))
            return seed;
    }
    ADD_FAILURE() << "no seed";
    return 1;
}

TEST_F(ClockTest, RainStartsThenWaitsTenPassesAndLightningFollowsIt) {
    world->SetZoneType(kZoneGame);
    world->SetZoneWeather(kWeatherRain);
    FakePlayer& p = players.Add(0);
    // A countdown of zero lets the next pass attempt a change of weather.
    world->SetWeatherCountdown(0);
    // Rain starts when the attempt's word is divisible by 101, so the seed is chosen to make the
    // first word so.
    SeedShared(FindSeed([](CRandom& g) { return IsaacNextRandom(g) % 101 == 0; }));
    CRandom before = SharedRandom();
    world->EnvironmentPass();
    EXPECT_EQ(world->GetPrecipitationKind(), kWeatherRain);
    EXPECT_EQ(world->GetPrecipitationIntensity(), 20.0f);
    EXPECT_EQ(p.resend & kResendPrecipitation, kResendPrecipitation);
    EXPECT_EQ(world->GetLightFactor(), 0.9f);
    // The start, then four words for the lightning's two points.
    EXPECT_EQ(DrawsSince(before), 5);
    ASSERT_EQ(weather.strikes.size(), 1u);
    // A strike is stored as its upper point, then its lower one. The lower lies 5 under the
    // surface and the upper 40 above that, with at most 2 between them in x.
    const auto& [sky, ground] = weather.strikes[0];
    EXPECT_GE(ground.x, 2.0f);
    EXPECT_LT(ground.x, 510.0f);
    EXPECT_EQ(ground.z, map.surface - 5.0f);
    EXPECT_EQ(sky.z, ground.z + 40.0f);
    EXPECT_LE(std::fabs(sky.x - ground.x), 2.0f);
    // Nine passes without a change attempt, each with its lightning.
    for (int i = 0; i < 9; ++i) {
        before = SharedRandom();
        world->EnvironmentPass();
        EXPECT_EQ(DrawsSince(before), 4) << i;
    }
    before = SharedRandom();
    world->EnvironmentPass();
    const int draws = DrawsSince(before);
    // The countdown has run out, so this pass spends one word on an attempt to stop. If the rain
    // goes on, four lightning words follow and the strikes reach 1 + 9 + 1 = 11; if it stops, one
    // word is drawn and they stay at 10.
    EXPECT_TRUE(draws == 5 || (draws == 1 && world->GetPrecipitationKind() == 0)) << draws;
    EXPECT_EQ(weather.strikes.size(), draws == 5 ? 11u : 10u);
}

TEST_F(ClockTest, StoppingLeavesTheZoneKindsIntensity) {
    const std::int32_t zones[][2] = {{kWeatherRain, 20}, {kWeatherSnow, 40}};
    for (const auto& z : zones) {
        world->SetZoneType(kZoneGame);
        world->SetZoneWeather(z[0]);
        // This must follow SetZoneWeather, which stops whatever is falling. The odd value 33 shows
        // that stopping writes the kind's own intensity, 20 for rain and 40 for snow, and neither
        // keeps the old value nor clears it.
        world->SetPrecipitation(z[0], 33.0f);
        world->SetWeatherCountdown(0);
        // Falling weather stops when the attempt's word is divisible by 31, unlike the 101 used
        // for a start.
        SeedShared(FindSeed([](CRandom& g) { return IsaacNextRandom(g) % 31 == 0; }));
        world->EnvironmentPass();
        EXPECT_EQ(world->GetPrecipitationKind(), 0) << z[0];
        EXPECT_EQ(world->GetPrecipitationIntensity(), static_cast<float>(z[1])) << z[0];
        EXPECT_EQ(world->GetWeatherCountdown(), 10);
        EXPECT_EQ(world->GetLightFactor(), 1.0f);
    }
}

TEST_F(ClockTest, LightningOnlyWhileItRainsInAGameZone) {
    struct Case {
        std::int32_t zoneType;
        std::int32_t weatherKind;
        std::int32_t falling;
        bool strikes;
    };
    // The last case has a zone without weather in which rain was set directly. It still strikes,
    // so what is falling decides and not the zone's kind.
    const Case cases[] = {{kZoneGame, kWeatherRain, kWeatherRain, true},
                          {kZoneGame, kWeatherSnow, kWeatherSnow, false},
                          {kZoneBrief, kWeatherRain, kWeatherRain, false},
                          {kZoneEdge, kWeatherRain, kWeatherRain, false},
                          {kZoneGame, kWeatherNone, kWeatherRain, true}};
    for (const Case& c : cases) {
        weather.strikes.clear();
        world->SetZoneType(c.zoneType);
        world->SetZoneWeather(c.weatherKind);
        world->SetPrecipitation(c.falling, 20.0f);
        // A running countdown keeps the pass from attempting a change, so the kind under test is
        // still falling afterwards.
        world->SetWeatherCountdown(50);
        world->EnvironmentPass();
        EXPECT_EQ(!weather.strikes.empty(), c.strikes) << c.zoneType << " " << c.weatherKind;
        EXPECT_EQ(world->GetPrecipitationKind(), c.falling);
    }
}

TEST_F(ClockTest, ZoneWeatherStopsWhatFalls) {
    FakePlayer& p = players.Add(0);
    world->SetPrecipitation(kWeatherSnow, 40.0f);
    // Cleared after the snow is set, so the mask shows only what the zone change raises.
    p.resend = 0;
    world->SetZoneWeather(kWeatherTornado);
    EXPECT_EQ(world->GetPrecipitationKind(), 0);
    EXPECT_EQ(world->GetPrecipitationIntensity(), 20.0f);
    EXPECT_EQ(p.resend, kResendPrecipitation);
    EXPECT_EQ(world->GetZoneWeather(), kWeatherTornado);
}

TEST_F(ClockTest, TornadoNeedsLongFlatPathOnOpenGroundInsideTheMap) {
    // Offsets: words 3 and 4 of the table after the point's two.
    auto offset = [](CRandom& g) {
        IsaacNextRandom(g);
        IsaacNextRandom(g);
        // Scales a 32-bit word to the range from -70 up to 70: word 0 gives -70 and word
        // 2147483648 gives 0. The x word must be drawn before the y word, as the order decides
        // which offset a seed yields.
        const float dx = -70.0f + static_cast<float>(IsaacNextRandom(g) * 140.0 / 4294967296.0);
        const float dy = -70.0f + static_cast<float>(IsaacNextRandom(g) * 140.0 / 4294967296.0);
        return dx * dx + dy * dy;
    };
    // 900 is 30 squared, so the path must be longer than 30, and one of exactly 30 counts as
    // short.
    const std::uint32_t longSeed = FindSeed([&](CRandom& g) { return offset(g) > 900.0f; });
    const std::uint32_t shortSeed = FindSeed([&](CRandom& g) { return offset(g) <= 900.0f; });
    struct Case {
        std::uint32_t seed;
        int tiles;
        std::uint16_t tileWord;
        bool water;
        float step;
        bool made;
    };
    // Each refused case breaks one condition: a step of 1.0 where 0.99 passes, a short path, tile
    // word 2, water, or a map of 8 tiles. Tile word 0x21 passes like 1, so the 0x20 bit does not
    // matter.
    const Case cases[] = {
        {longSeed, 1024, 1, false, 0.5f, true},    {longSeed, 1024, 3, false, 0.99f, true},
        {longSeed, 1024, 1, false, 1.0f, false},   {shortSeed, 1024, 1, false, 0.0f, false},
        {longSeed, 1024, 2, false, 0.0f, false},   {longSeed, 1024, 1, true, 0.0f, false},
        {longSeed, 1024, 0x21, false, 0.0f, true}, {longSeed, 8, 1, false, 0.0f, false},
    };
    world->SetZoneType(kZoneGame);
    world->SetZoneWeather(kWeatherTornado);
    for (const Case& c : cases) {
        map.tilesX = map.tilesY = c.tiles;
        map.tileWord = c.tileWord;
        map.water = c.water;
        map.step = c.step;
        SeedShared(c.seed);
        const std::size_t before = weather.tornadoes.size();
        world->EnvironmentPass();
        // Tornadoes from earlier cases stay in the list, so the growth is compared. A mismatch
        // must end the test here, because the next step takes the last made effect.
        ASSERT_EQ(weather.tornadoes.size() - before, c.made ? 1u : 0u) << c.tileWord << " " << c.step;
        if (c.made) {
            const FakeEffect& tornado = *weather.made.back();
            EXPECT_EQ(world->FindEffect(tornado.id), &tornado);
            EXPECT_EQ(tornado.refs, 1); // the table's, the maker's given back
            EXPECT_EQ(tornado.birth, world->GetTickCount());
            EXPECT_EQ(tornado.changeTick, world->GetSegmentCount());
        }
    }
}

} // namespace
