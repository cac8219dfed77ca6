// Rain streaks and snow flakes on the device.
#include <algorithm>
#include <cmath>

#include "render/d3d_visualizator.h"
#include "terrain/environment_draw.h"
#include "terrain/weather.h"

namespace {

// A streak's base is this far to either side of its particle.
constexpr float kStreakHalfBase = 0.033f;
// Streaks nearer than this in transformed depth would fill the screen.
constexpr float kNearestStreak = 4.0f;

void SetPoint(std::vector<PointRecord>& points, int index, const Vector3& p) {
    points[std::size_t(index)] = PointRecord{p.x, p.y, p.z, 1.0f};
}

// The shift is added before the projection; depth and w stay those of the particle.
TexturedVertex Corner(const PointRecord& p, float dx, float dy, float u, float v) {
    return TexturedVertex{p.x + dx, p.y + dy, p.z, p.w, 0xFFFFFFFFu, 0xFF000000u, u, v};
}

} // namespace

int CWeather::Draw(CD3DVisualizator& device) {
    if (!world_)
        return 0;
    // Clear weather needs no fade update, because Start leaves clear mode at once when rain or
    // snow begins.
    if (mode_ == kClear)
        return 1;
    UpdateFade(float(world_->GetTickCount()));
    // UpdateFade may just have finished a fade to clear, so the mode is tested again.
    if (mode_ == kClear)
        return 1;
    // The fade runs on whole ticks, the field on the time with its fraction, so the particles also
    // move between ticks.
    BuildField(world_->GetCameraPosition(), world_->GetClientTime(), field_);
    if (mode_ == kRain)
        return DrawRain(device, field_);
    if (mode_ == kSnow)
        return DrawSnow(device, field_);
    return 0;
}

int CWeather::DrawRain(CD3DVisualizator& device, const std::vector<WeatherParticle>& particles) {
    // The cap keeps the vertex count within what Init made indices for.
    const int count = int(std::min<std::size_t>(particles.size(), kMaxParticles));
    // The fall speed stands for the wind's vertical part less 0.5, kept
    // below 0 so the slant is always defined.
    const float fall = FallSpeed(kRain);
    const float length = std::sqrt(wind_.x * wind_.x + wind_.y * wind_.y + fall * fall);
    // Points against the wind, so the tip lies upwind of the base. Wind x 0.3 with a fall of -0.5
    // has length 0.583 and puts the tip 0.51 back and, below, 1 up.
    const float dx = -wind_.x / length, dy = -wind_.y / length;
    positions_.assign(std::size_t(3 * count), PointRecord{});
    for (int i = 0; i < count; ++i) {
        const WeatherParticle& w = particles[std::size_t(i)];
        const Vector3& p = w.position;
        Vector3 a, b;
        // The base lies across the line from the middle of the field to the cell: along y when the
        // cell is further off in x, else along x. The swaps keep a on the same side as seen from
        // the middle, so all streaks have the same corner order.
        if (std::abs(w.columnOffset) > std::abs(w.rowOffset)) {
            a = Vector3{p.x, p.y - kStreakHalfBase, p.z};
            b = Vector3{p.x, p.y + kStreakHalfBase, p.z};
            if (w.columnOffset >= 0)
                std::swap(a, b);
        } else {
            a = Vector3{p.x - kStreakHalfBase, p.y, p.z};
            b = Vector3{p.x + kStreakHalfBase, p.y, p.z};
            if (w.rowOffset <= 0)
                std::swap(a, b);
        }
        SetPoint(positions_, 3 * i, a);
        SetPoint(positions_, 3 * i + 1, b);
        SetPoint(positions_, 3 * i + 2, Vector3{p.x + dx, p.y + dy, p.z + 1.0f});
    }
    return DrawParticles(device, count, true, particles);
}

int CWeather::DrawSnow(CD3DVisualizator& device, const std::vector<WeatherParticle>& particles) {
    const int count = int(std::min<std::size_t>(particles.size(), kMaxParticles));
    positions_.assign(std::size_t(count), PointRecord{});
    // The drift is added only here, after BuildField has tested the heights, so a flake's cell and
    // cycle do not depend on it.
    for (int i = 0; i < count; ++i)
        SetPoint(positions_, i, SnowDrift(particles[std::size_t(i)].position));
    return DrawParticles(device, count, false, particles);
}

int CWeather::DrawParticles(CD3DVisualizator& device, int count, bool rain,
                            const std::vector<WeatherParticle>& particles) {
    // Reset first, so that every early return reports no triangles.
    drawnTriangles_ = 0;
    CDXTransformLibrary* library = device.GetTransformLibrary();
    CGeometryProcessor* gp = library ? library->GetGeometryProcessor() : nullptr;
    if (!gp)
        return 0;
    if (count == 0)
        return 1;
    const std::size_t points = positions_.size();
    transformed_.resize(points);
    clipFlags_.assign(points, 0);
    // Into clip space only, whether or not every point is inside: the flakes
    // are spread there and the streaks' depth is read there, before the
    // projection to the screen.
    gp->TransformRibbonClip(library->TopMatrix(kStackObjectToClip), positions_.data(), transformed_.data(),
                            clipFlags_.data(), std::uint32_t(points));
    triangles_.clear();
    for (int i = 0; i < count; ++i) {
        // The variant picks one of four columns of the texture, each a quarter wide: variant 2
        // covers u from 0.5 to 0.75. Rain uses the rows from 0.75 to 1, snow those from 0.5 to
        // 0.74.
        const float u = float(particles[std::size_t(i)].variant & 3) * 0.25f;
        if (rain) {
            const std::size_t k = std::size_t(3 * i);
            // A streak with any corner outside is dropped whole, not cut, as the triangles go to
            // the device already transformed.
            if (clipFlags_[k] | clipFlags_[k + 1] | clipFlags_[k + 2])
                continue;
            // Written as a negated test so that a depth of NaN is dropped as well.
            if (!(transformed_[k].z >= kNearestStreak))
                continue;
            triangles_.push_back(Corner(transformed_[k], 0.0f, 0.0f, u, 0.75f));
            triangles_.push_back(Corner(transformed_[k + 1], 0.0f, 0.0f, u + 0.25f, 0.75f));
            triangles_.push_back(Corner(transformed_[k + 2], 0.0f, 0.0f, u + 0.125f, 1.0f));
        } else {
            const std::size_t k = std::size_t(i);
            if (clipFlags_[k])
                continue;
            // One point becomes a triangle around the flake, so snow needs a third of the
            // transforms that rain does.
            triangles_.push_back(Corner(transformed_[k], -0.1f, -0.06f, u, 0.5f));
            triangles_.push_back(Corner(transformed_[k], 0.1f, -0.06f, u + 0.25f, 0.5f));
            triangles_.push_back(Corner(transformed_[k], 0.0f, 0.14f, u + 0.125f, 0.74f));
        }
    }
    // With nothing visible the texture is not needed, and a failed binding cannot turn the answer
    // into 0.
    if (triangles_.empty())
        return 1;
    if (!BindTextureReference(device, 0, texture_))
        return 0;
    const std::uint32_t n = std::uint32_t(triangles_.size());
    // Happens only if Init has not run, since its 19683 indices cover the largest field. Every
    // vertex is used once, so each index is its own position.
    if (indices_.size() < n) {
        const std::size_t from = indices_.size();
        indices_.resize(n);
        for (std::size_t i = from; i < n; ++i)
            indices_[i] = std::uint16_t(i & 0xFFFFu);
    }
    // Works in place on the vertices, so it has to come after the corners are spread and before
    // the draw.
    gp->ProjectParticles(triangles_.data(), n);
    CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
    if (d3d)
        d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
    // Lives until the return, so it spans the draw call.
    CBlendedDrawState state(d3d ? d3d->GetDevice3D() : nullptr, false, true);
    device.DrawTransformed(triangles_.data(), n, indices_.data(), n);
    drawnTriangles_ = int(n / 3);
    return 1;
}
