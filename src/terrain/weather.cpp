/*
 * Keeps the weather's state and works out where its particles are. Init makes the wind curves and
 * the working arrays, Start sets a target and the fade's times, and UpdateFade turns the tick into
 * intensity_ and the sound level, moving mode_ to the target when the fade ends. BuildField then
 * reads mode_, intensity_ and the wind without changing them, so the fade has to be advanced
 * before it. The same camera, time and state always give the same field.
 */
#include "terrain/weather.h"

#include <cmath>

#include "platform/runtime_rand.h"
#include "sound/sound_services.h"

namespace {

constexpr float kCentreHeight = 40.0f;
constexpr float kHeightWindow = 30.0f;

constexpr std::uint32_t kRainTable[32] = {17,  43,  456, 942, 32,  234, 865, 95,  321, 47,  909,
                                          284, 543, 396, 193, 120, 98,  784, 633, 10,  259, 77,
                                          118, 66,  921, 849, 356, 80,  475, 235, 213, 826};
constexpr std::uint32_t kSnowTable[32] = {5417,  2343,  34456, 12942, 8832,  12234, 45865, 8395,
                                          45321, 8847,  99009, 55284, 76543, 45396, 12193, 98120,
                                          6798,  79784, 11633, 5710,  54259, 3477,  78118, 1266,
                                          97821, 80949, 35786, 8780,  78475, 72235, 34213, 92826};

// The whole part picks the segment and the rest the place in it: 12.25 is segment 12 at 0.25. The
// negated test also turns NaN away before the cast to int.
float CurveAt(const WindCurve& c, float v) {
    const float t = std::trunc(v);
    if (!(t >= 0.0f && t <= 123.0f))
        return 0.0f;
    return c.Evaluate(int(t), v - t);
}

} // namespace

void WindCurve::Generate(float amplitude) {
    for (float& s : samples_)
        s = float(RuntimeRand() - 16383);
    // Each sample blends with the already smoothed one before it, so the pass must run upwards in
    // place.
    for (int i = 1; i < kSamples; ++i)
        samples_[std::size_t(i)] = 0.7f * samples_[std::size_t(i - 1)] + 0.3f * samples_[std::size_t(i)];
    // Backward: the last sample blends with 0, the value past the samples.
    float next = 0.0f;
    for (int i = kSamples - 1; i >= 2; --i) {
        samples_[std::size_t(i)] = 0.7f * next + 0.3f * samples_[std::size_t(i)];
        next = samples_[std::size_t(i)];
    }
    // Drops the first 20 samples, among them the two that the backward pass leaves alone. The last
    // 20 stay where they are, so 108 to 127 repeat 88 to 107.
    for (int i = 0; i < kSamples - 20; ++i)
        samples_[std::size_t(i)] = samples_[std::size_t(i + 20)];
    double sum = 0.0;
    for (float s : samples_)
        sum += double(s) * double(s);
    const double rms = std::sqrt(sum / kSamples);
    // Brings the root mean square to the amplitude; samples that are all 0 stay 0 instead of
    // dividing by 0.
    const float scale = rms > 0.0 ? float(amplitude / rms) : 0.0f;
    for (float& s : samples_)
        s *= scale;
    // The loop below fills segments 0 to 126 only, so segment 127 stays flat at 0.
    for (auto& seg : segments_)
        seg = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto& p = samples_;
    for (int k = 0; k <= 126; ++k) {
        const std::size_t u = std::size_t(k);
        // The slopes at both ends are central differences, one-sided at the curve's two ends where
        // a neighbour is lacking. Adjoining segments share the slope at their common sample, so
        // the curve has no kinks.
        const float a = k == 0 ? p[1] - p[0] : (p[u + 1] - p[u - 1]) / 2.0f;
        const float b = k == 126 ? p[127] - p[126] : (p[u + 2] - p[u]) / 2.0f;
        const float s0 = p[u];
        const float s1 = p[u + 1];
        const float d = 2.0f * (s1 - s0 - a);
        const float e = b - a - d;
        // Coefficients from the constant up. At 1 they add up to s1 with slope b: from 0 to 1 with
        // both slopes 0 they are 0, 0, 3, -2.
        segments_[u] = {s0, a, (d - 2.0f * e) / 2.0f, e};
    }
}

float WindCurve::Evaluate(int k, float s) const {
    if (k < 0 || k >= kSamples)
        return 0.0f;
    const auto& c = segments_[std::size_t(k)];
    return ((c[3] * s + c[2]) * s + c[1]) * s + c[0];
}

// The offsets run 40, -40, 39, -39 down to 0, so BuildField goes from the outer cells inwards and
// ends with the middle one.
CWeather::CWeather() {
    for (int i = 0; i < 40; ++i) {
        offsets_[std::size_t(2 * i)] = 40 - i;
        offsets_[std::size_t(2 * i + 1)] = -(40 - i);
    }
    offsets_[80] = 0;
}

void CWeather::Init() {
    for (WindCurve& c : curves_)
        c.Generate(0.5f);
    // The working arrays are made once, for the largest field.
    field_.reserve(kMaxParticles);
    positions_.reserve(3 * kMaxParticles);
    transformed_.reserve(3 * kMaxParticles);
    clipFlags_.reserve(3 * kMaxParticles);
    triangles_.reserve(3 * kMaxParticles);
    indices_.resize(3 * kMaxParticles);
    // 3 x 6561 is 19683 indices, which fit in 16 bits, so each index equals its position.
    for (std::size_t i = 0; i < indices_.size(); ++i)
        indices_[i] = std::uint16_t(i & 0xFFFFu);
}

CWeather::~CWeather() {
    Reset();
}

void CWeather::SetLevel(int level) {
    if (sounds_ && sound_ != -1)
        sounds_->SetSampleLevel(sound_, level, 0);
}

void CWeather::Start(int mode, float duration, float tick) {
    if (mode != kClear && mode != kRain && mode != kSnow)
        return;
    SetTextureByName(texture_, kTextureType, kTextureName);
    // On a change to clear the sound plays on, so that UpdateFade can lower it and stop it at the
    // end of the fade.
    if (sound_ != -1 && mode != kClear) {
        if (sounds_)
            sounds_->StopSample(sound_);
        sound_ = -1;
    }
    if (mode == kRain && sounds_)
        sound_ = sounds_->PlaySample(kRainSound, 1000, 0, 0, true, false, false);
    target_ = mode;
    // From clear the new mode shows at once, or nothing would be drawn while it fades in. From
    // rain to snow mode_ stays rain until the fade ends.
    if (mode_ == kClear)
        mode_ = mode;
    fadeStart_ = tick;
    fadeDuration_ = duration;
}

void CWeather::UpdateFade(float tick) {
    if (fadeDuration_ != 0.0f) {
        const float f = (tick - fadeStart_) / fadeDuration_;
        if (f <= 1.0f) {
            // For rain or snow s climbs from 0 to 1, for clear it sinks from 1 to 0. A quarter
            // into a fade-in it is about 0.146, which gives level 15 and intensity 9.
            const float c = std::cos(f * 3.14159f);
            const float s = target_ != kClear ? (1.0f - c) / 2.0f : (1.0f + c) / 2.0f;
            SetLevel(int(std::lround(s * 100.0f)));
            intensity_ = int(std::lround(s * 64.0f));
            return;
        }
    }
    // Reached when the fade is over or its duration is 0; clearing the duration below makes later
    // calls come straight here.
    mode_ = target_;
    if (target_ == kRain)
        SetLevel(100);
    if (mode_ == kClear && sound_ != -1) {
        if (sounds_)
            sounds_->StopSample(sound_);
        sound_ = -1;
    }
    // Full density: BuildField compares this with a number from 0 to 63.
    intensity_ = 64;
    fadeDuration_ = 0.0f;
}

void CWeather::Reset() {
    if (sound_ != -1 && sounds_)
        sounds_->StopSample(sound_);
    sound_ = -1;
    if (texture_.texture) {
        texture_.texture->Release();
        texture_.texture = nullptr;
    }
    world_ = nullptr;
    wind_ = Vector3{};
    mode_ = target_ = kClear;
    fadeStart_ = fadeDuration_ = 0.0f;
    intensity_ = 64;
}

void CWeather::SetWind(const Vector3& direction, float strength) {
    wind_ = Vector3{direction.x * strength, direction.y * strength, direction.z * strength};
}

// With a rising wind of 0.2 rain falls at -0.3, while snow would rise at 0.1 and is held at -0.01.
float CWeather::FallSpeed(int mode) const {
    const float v = wind_.z - (mode == kSnow ? 0.1f : 0.5f);
    return std::fmin(v, -0.01f);
}

// Unsigned arithmetic lets negative cells wrap in a defined way. Cell 1, 2 takes entry 3: 942 +
// 172 + 26 = 1140.
std::uint32_t CWeather::RainHash(std::int32_t n, std::int32_t m) {
    const std::uint32_t un = std::uint32_t(n);
    const std::uint32_t um = std::uint32_t(m);
    return (kRainTable[(un * un + um) & 31u] + 172u * un + 13u * um) & 0xFFFFu;
}

std::uint32_t CWeather::SnowHash(std::int32_t n, std::int32_t m) {
    const std::uint32_t un = std::uint32_t(n);
    const std::uint32_t um = std::uint32_t(m);
    // The subtraction may wrap below 0 and the mask brings it back: cell 1, 0 gives 2343 - 30064,
    // which becomes 37815.
    return (kSnowTable[(un * un + um) & 31u] + 17843u * um - 30064u * un) & 0xFFFFu;
}

Vector3 CWeather::SnowDrift(const Vector3& p) const {
    Vector3 out = p;
    const float t = std::trunc(p.z);
    const bool inRange = t >= 0.0f && t <= 123.0f;
    const int i = inRange ? int(t) : 0;
    const float s = p.z - t;
    out.x +=
        (inRange ? curves_[0].Evaluate(i, s) : 0.0f) + CurveAt(curves_[2], std::fmod(p.x + 1000.0f, 50.0f));
    out.y +=
        (inRange ? curves_[1].Evaluate(i, s) : 0.0f) + CurveAt(curves_[3], std::fmod(p.y + 1000.0f, 50.0f));
    out.z += inRange ? curves_[4].Evaluate(i, s) : 0.0f;
    return out;
}

void CWeather::BuildField(const Vector3& camera, float time, std::vector<WeatherParticle>& out) const {
    out.clear();
    if (mode_ != kRain && mode_ != kSnow)
        return;
    const bool rain = mode_ == kRain;
    const float vz = FallSpeed(mode_);
    const float g = rain ? 200.0f : 1000.0f;
    // The time a particle needs from the centre height to the camera's. Cells are 0.5 apart and
    // named by their place at the centre height, so the grid is shifted upwind: camera x 20 and z
    // 10, wind x 0.1 and fall -0.5 give e = 60 and column (20 - 6) x 2 = 28.
    const float e = (camera.z - kCentreHeight) / vz;
    const std::int32_t f = std::int32_t(std::lround((camera.x - wind_.x * e) * 2.0f));
    const std::int32_t gRow = std::int32_t(std::lround((camera.y - wind_.y * e) * 2.0f));
    const float low = std::fmax(0.0f, camera.z - kHeightWindow);
    const float high = camera.z + kHeightWindow;
    for (int r : offsets_) {
        for (int q : offsets_) {
            const std::int32_t m = gRow + r;
            const std::int32_t n = f + q;
            const float u = float(rain ? RainHash(n, m) : SnowHash(n, m)) + time;
            // k numbers the particle's current cycle and p is the time within it, from -g / 2 to g
            // / 2. For rain, hash 1140 at time 50 gives u = 1190, k = 6, p = -10 and, falling at
            // -0.5, height 45.
            const std::int32_t k = std::int32_t(std::lround(u / g));
            // k holds for a whole cycle, so at a steady intensity a particle does not flicker; at
            // 32 the cycles with k & 63 below 32 are shown.
            if ((k & 63) >= intensity_)
                continue;
            const float p = u - float(k) * g;
            float z = p * vz + kCentreHeight;
            if (rain) {
                // Wrapped by whole steps of 60 above the window's floor; near
                // the ground the window is narrower and what lies above it
                // is left out, rather than stepping back and forth for ever.
                z = low + std::fmod(std::fmod(z - low, 60.0f) + 60.0f, 60.0f);
                if (z > high)
                    continue;
            } else if (z < low || z > high) {
                continue;
            }
            const std::uint32_t uk = std::uint32_t(k);
            // Jitter taken from k moves the particle by up to 0.5 sideways and 10 in height,
            // differently in the next cycle. It comes after the window test, so a particle may end
            // up slightly outside the window.
            const float jx = float(((0u - 59u) * uk) & 255u) - 128.0f;
            const float jy = float((67u * uk) & 255u) - 128.0f;
            const float jz = float(((0u - 127u) * uk) & 255u) - 128.0f;
            WeatherParticle w;
            w.position = Vector3{float(n) * 0.5f + p * wind_.x + jx * 0.5f / 128.0f,
                                 float(m) * 0.5f + p * wind_.y + jy * 0.5f / 128.0f, z + jz * 10.0f / 128.0f};
            w.variant = int(uk & 3u);
            w.rowOffset = r;
            w.columnOffset = q;
            out.push_back(w);
        }
    }
}
