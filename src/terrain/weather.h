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

class ISoundManager;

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

    CWeather();

    // Makes the five wind curves from the run-time rand.
    void Init();
    // Begins a change to `mode` over `duration` ticks; a mode other than
    // clear, rain or snow is ignored.
    void Start(int mode, float duration, float tick);
    // Advances the fade to client tick `tick`.
    void UpdateFade(float tick);
    // Stops the sound and returns to clear weather.
    void Reset();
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
