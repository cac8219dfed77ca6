// The zone's environment: time of day, wind, and weather that changes by
// itself in game zones.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/random.h"
#include "world/world_grid.h"
#include "world/world_server.h"

namespace {

// Uniform in [a, b) from the next word of the shared table.
float Uniform(float a, float b) {
    // The product is taken in double, so all 32 bits of the word count until the final narrowing
    // to float. For Uniform(-70, 70) the word 2147483648 is half of 4294967296, so it adds 70 to
    // -70 and gives 0.
    const std::uint32_t r = IsaacNextRandom();
    return a + static_cast<float>(static_cast<double>(r) * static_cast<double>(b - a) / 4294967296.0);
}

// Tornado points are drawn over this square whatever the map's size.
constexpr float kWeatherSquare = 512.0f;

} // namespace

// Falling precipitation is stopped even when the new kind equals the old one, and players are
// flagged only in that case. weatherCountdown_ stays as it is, so a new rain or snow zone goes on
// from the old count.
void CWorldServer::SetZoneWeather(int kind) {
    if (precipitationKind_ != 0) {
        precipitationKind_ = 0;
        precipitationIntensity_ = 20.0f;
        SetPlayerFlags(kResendPrecipitation);
    }
    zoneWeather_ = kind;
}

void CWorldServer::SetPrecipitation(int kind, float intensity) {
    precipitationKind_ = kind;
    precipitationIntensity_ = intensity;
    SetPlayerFlags(kResendPrecipitation);
}

// The NaN test is needed because std::clamp hands a NaN back: its comparisons are all false. A
// force of 1.7 reaches SetSun as 1 and -0.2 as 0.
void CWorldServer::SetWind(const Vector3& direction, float force) {
    // A force that is not a number counts as none.
    const float clamped = std::isnan(force) ? 0.0f : std::clamp(force, 0.0f, 1.0f);
    SetSun(direction, clamped);
    SetPlayerFlags(kResendSun);
}

// Elapsed ticks are credited to the players before the clock is changed. The closing
// EnvironmentPass also takes a full weather step in a game zone, so each call moves
// weatherCountdown_ or rolls for a tornado like a regular pass.
void CWorldServer::SetWorldTime(float hour) {
    if (zoneType_ == kZoneGame || zoneType_ == kZoneBrief)
        AdvanceGameTime(0.0f);
    CWorld::SetTime(hour);
    SetPlayerFlags(kResendClock);
    EnvironmentPass();
}

void CWorldServer::SetWorldTimeSpeed(float speed) {
    // Ticks passed so far must be credited at the hoursPerTick_ in force before the new speed is
    // set.
    if (zoneType_ == kZoneGame || zoneType_ == kZoneBrief)
        AdvanceGameTime(0.0f);
    CWorld::SetTimeSpeed(speed);
    SetPlayerFlags(kResendClock);
    EnvironmentPass();
}

// Each player carries the tick up to which its game time is credited. With 40 ticks elapsed and
// 0.01 hours per tick, the time sent is 0.4 hours later, plus hours. Storing the tick makes a
// second call in the same tick add only hours.
void CWorldServer::AdvanceGameTime(float hours) {
    if (!links_.players)
        return;
    for (IWorldPlayer* player : links_.players->GetPlayers()) {
        // Game time never runs backwards, even for a tick stored ahead of ours.
        const std::int32_t elapsed = std::max(0, tickCount_ - player->GetGameTimeTick());
        player->SetGameTimeTick(tickCount_);
        player->SendGameTime(player->GetGameTime() + hours + static_cast<float>(elapsed) * hoursPerTick_);
    }
}

// Script form of a strike from s down to g, used when there is no weather maker. Both branches
// draw two words from the shared table.
std::string CWorldServer::MakeLightningScript(const Vector3& s, const Vector3& g) {
    const Vector3 m{(s.x + g.x) * 0.5f, (s.y + g.y) * 0.5f, (s.z + g.z) * 0.5f};
    char text[1024];
    const std::uint32_t r = IsaacNextRandom();
    // Three of the four values of the low bits give a flash with a light at the midpoint and one
    // of three sounds; zero gives thunder alone, one of four sounds.
    if (r & 3) {
        const int n = static_cast<int>(IsaacNextRandom() % 3) + 1;
        std::snprintf(text, sizeof text,
                      "WorldScript(CreatePointLight(1,%f,%f,%f,80,255,255,255 ) CreateFX( "
                      "%f,%f,%f,60,150,\"nature\\lightning\\%i.wav\" ) "
                      "CreateLightning(1,%f,%f,%f,%f,%f,%f,-7)Sleep(1) DeleteLightning(1) "
                      "Sleep(1)CreateLightning(2,%f,%f,%f,%f,%f,%f,-7)Sleep(1) DeleteLightning(2) "
                      "DeletePointLight(1) )",
                      static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.z),
                      static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z), n,
                      static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z),
                      static_cast<double>(g.x), static_cast<double>(g.y), static_cast<double>(g.z),
                      static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z),
                      static_cast<double>(g.x), static_cast<double>(g.y), static_cast<double>(g.z));
    } else {
        const int n = static_cast<int>(IsaacNextRandom() & 3) + 1;
        std::snprintf(text, sizeof text,
                      "WorldScript(CreateFX( %f,%f,%f,60,150,\"nature\\thunder\\%i.wav\" ) )",
                      static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z), n);
    }
    return text;
}

// The order matters: night level and weather are settled first, then the light factor that depends
// on them, and only then do the objects refresh their perception.
void CWorldServer::EnvironmentPass() {
    nightLevel_ = GetNightLevel();
    if (zoneType_ == kZoneGame) {
        if (zoneWeather_ == kWeatherTornado) {
            // One try for each pass, with no second draw if the point is unfit. Braced
            // initialisers run left to right, so x takes its word before y.
            const Vector3 p{Uniform(0.0f, kWeatherSquare), Uniform(0.0f, kWeatherSquare), 0.0f};
            int column = 0, row = 0;
            IWorldAIMap* map = links_.aiMap;
            // A point off the map is no tornado's ground.
            const bool inside = map && PointToTile(p.x, p.y, column, row) && column >= 0 && row >= 0 &&
                                column < map->GetTilesX() && row < map->GetTilesY();
            if (inside) {
                // Only the low five bits hold the class: a tile word of 0x23 gives 3 and passes.
                const int tileClass = map->GetTileWord(column, row) & 0x1F;
                if ((tileClass == 1 || tileClass == 3) && !map->IsWater(p.x, p.y)) {
                    const float dx = Uniform(-70.0f, 70.0f);
                    const float dy = Uniform(-70.0f, 70.0f);
                    const Vector3 to{p.x + dx, p.y + dy, 0.0f};
                    // The path must be longer than 30 units: offsets 20 and 20 give 800 and fail,
                    // 30 and 10 give 1000 and pass.
                    if (dx * dx + dy * dy > 900.0f && map->GetLargestStep(p, to) < 1.0f && links_.weather) {
                        if (IWorldEffect* tornado = links_.weather->CreateTornado(p, to)) {
                            AddEffect(*tornado);
                            // The reference from CreateTornado is given up only after AddEffect
                            // has had the effect.
                            tornado->Release();
                        }
                    }
                }
            }
        } else if (zoneWeather_ == kWeatherRain || zoneWeather_ == kWeatherSnow) {
            // After a change sets 10, the tenth following pass brings it to 0 and rolls again.
            // From then on it keeps falling and every pass rolls until the next change.
            --weatherCountdown_;
            if (weatherCountdown_ <= 0) {
                if (precipitationKind_ != 0) {
                    // Precipitation stops with a chance of 1 in 31 for each roll but starts with 1
                    // in 101, so dry spells last longer on average.
                    if (IsaacNextRandom() % 31 == 0) {
                        weatherCountdown_ = 10;
                        precipitationKind_ = 0;
                        precipitationIntensity_ = zoneWeather_ == kWeatherRain ? 20.0f : 40.0f;
                        SetPlayerFlags(kResendPrecipitation);
                    }
                } else if (IsaacNextRandom() % 101 == 0) {
                    weatherCountdown_ = 10;
                    if (zoneWeather_ == kWeatherRain) {
                        precipitationKind_ = kWeatherRain;
                        precipitationIntensity_ = 20.0f;
                    } else {
                        precipitationKind_ = kWeatherSnow;
                        precipitationIntensity_ = 40.0f;
                    }
                    SetPlayerFlags(kResendPrecipitation);
                }
            }
        }
        // This tests what is falling, not zoneWeather_, so rain set through SetPrecipitation
        // brings strikes too. Each pass makes one.
        if (precipitationKind_ == kWeatherRain) {
            Vector3 g{Uniform(2.0f, 510.0f), Uniform(2.0f, 510.0f), 0.0f};
            // Over a surface at height 12 the strike ends at 7, below the ground, and starts at
            // 47.
            g.z = GetSurfaceHeight(g.x, g.y) - 5.0f;
            Vector3 s{g.x + Uniform(-2.0f, 2.0f), g.y + Uniform(-2.0f, 2.0f), g.z + 40.0f};
            if (links_.weather)
                links_.weather->StrikeLightning(s, g);
            else
                consoleScripts_.LoadText(MakeLightningScript(s, g), 1);
        }
    }
    lightFactor_ = precipitationKind_ != 0 ? 0.9f : 1.0f;
    for (const auto& entry : objects_.GetMap())
        entry.second->RefreshPerception();
    if (zoneType_ == kZoneGame || zoneType_ == kZoneBrief)
        AdvanceGameTime(0.0f);
}
