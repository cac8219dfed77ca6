// The client world's weather: clear, rain or snow, faded in and out over a
// given number of ticks with a cosine ramp that drives the particle density
// and the rain sound's level. The particle field around the camera is worked
// out afresh every frame from the camera, the client time and a hash of each
// particle's cell; snow drifts with five smooth random wind curves.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/vector_math.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"

class ISoundManager;
class CD3DVisualizator;

// What the weather asks of the client world while it draws.
class IWeatherWorld {
public:
    virtual ~IWeatherWorld() = default;
    // The client tick count, which the fades run by.
    virtual int GetTickCount() = 0;
    // The tick count plus the fraction of the current tick.
    virtual float GetClientTime() = 0;
    virtual Vector3 GetCameraPosition() = 0;
};

// A smooth random curve: 128 samples and the cubic segments between them.
class WindCurve {
public:
    static constexpr int kSamples = 128;

    // Makes the curve from the run-time rand with the given root-mean-square
    // amplitude.
    void Generate(float amplitude);
    // Segment k (0..126) at s in 0..1.
    float Evaluate(int k, float s) const;
    const std::array<float, kSamples>& Samples() const { return samples_; }

private:
    std::array<float, kSamples> samples_{};
    std::array<std::array<float, 4>, kSamples> segments_{};
};

// One particle of the field.
struct WeatherParticle {
    Vector3 position;
    int variant = 0;
    // The cell offsets it came from (rain streaks lie across the larger).
    int rowOffset = 0;
    int columnOffset = 0;
};

class CWeather {
public:
    static constexpr int kClear = 0;
    static constexpr int kRain = 1;
    static constexpr int kSnow = 2;
    static constexpr const char* kRainSound = "nature\\rain\\circle.wav";

    static constexpr const char* kTextureName = "RainSnow";
    static constexpr int kTextureType = 6;
    // At most 81 x 81 particles a frame, three positions to a rain streak.
    static constexpr int kMaxParticles = 81 * 81;

    CWeather();
    ~CWeather();
    CWeather(const CWeather&) = delete;
    CWeather& operator=(const CWeather&) = delete;

    // Makes the five wind curves from the run-time rand.
    void Init();
    // Begins a change to `mode` over `duration` ticks; a mode other than
    // clear, rain or snow is ignored.
    void Start(int mode, float duration, float tick);
    // Advances the fade to client tick `tick`.
    void UpdateFade(float tick);
    // Stops the sound, lets go of the texture and the world, and returns to
    // clear weather.
    void Reset();
    void SetWorld(IWeatherWorld* world) { world_ = world; }
    IWeatherWorld* GetWorld() const { return world_; }

    // Advances the fade and draws the field of the current mode. 0 without a
    // world or with nothing it knows how to draw; 1 otherwise.
    int Draw(CD3DVisualizator& device);
    // The particles as streaks (rain) or flakes (snow) through the top matrix
    // of the object-to-clip stack, with the weather's texture. Answer 0 when
    // the device has no transforms or the texture cannot be bound, else 1.
    int DrawRain(CD3DVisualizator& device, const std::vector<WeatherParticle>& particles);
    int DrawSnow(CD3DVisualizator& device, const std::vector<WeatherParticle>& particles);
    // The triangles the last DrawRain or DrawSnow handed to the device.
    int GetDrawnTriangles() const { return drawnTriangles_; }
    // Their screen vertices, three to a triangle.
    const std::vector<TexturedVertex>& GetLastTriangles() const { return triangles_; }
    void SetWind(const Vector3& direction, float strength);
    void SetSoundManager(ISoundManager* sounds) { sounds_ = sounds; }

    // The particles of the current mode around the camera at client time T.
    void BuildField(const Vector3& camera, float time, std::vector<WeatherParticle>& out) const;
    // The fall speed per tick for a mode, kept at most -0.01 so that a wind
    // rising as fast as the fall never divides by zero.
    float FallSpeed(int mode) const;
    // The snow turbulence added to a flake's position.
    Vector3 SnowDrift(const Vector3& p) const;

    int GetMode() const { return mode_; }
    int GetTarget() const { return target_; }
    int GetIntensity() const { return intensity_; }
    int GetSound() const { return sound_; }
    const Vector3& GetWind() const { return wind_; }
    const WindCurve& Curve(int i) const { return curves_[std::size_t(i)]; }

    // The 16-bit cell hashes of rain and snow.
    static std::uint32_t RainHash(std::int32_t n, std::int32_t m);
    static std::uint32_t SnowHash(std::int32_t n, std::int32_t m);

private:
    void SetLevel(int level);
    // Transforms the positions and draws the triangles made of them.
    int DrawParticles(CD3DVisualizator& device, int count, bool rain,
                      const std::vector<WeatherParticle>& particles);

    TextureReference texture_;
    IWeatherWorld* world_ = nullptr;
    std::vector<WeatherParticle> field_;
    std::vector<PointRecord> positions_;
    std::vector<PointRecord> transformed_;
    std::vector<std::uint8_t> clipFlags_;
    std::vector<TexturedVertex> triangles_;
    std::vector<std::uint16_t> indices_;
    int drawnTriangles_ = 0;

    ISoundManager* sounds_ = nullptr;
    int sound_ = -1;
    Vector3 wind_{};
    int mode_ = kClear;
    int target_ = kClear;
    int intensity_ = 64;
    float fadeStart_ = 0.0f;
    float fadeDuration_ = 0.0f;
    std::array<int, 81> offsets_{};
    std::array<WindCurve, 5> curves_{};
};
