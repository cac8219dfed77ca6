// Vertices per second of the transform stage's AVX2 and SSE2 paths beside its
// scalar path and beside a plain memcpy of the bytes each call writes. The clip
// transform is measured for input inside the view, crossing its edge (spread
// through the part, or only the last point), and wholly outside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "render/geometry_processor.h"
#include "render/light.h"

namespace {

// On a busy machine the least disturbed repetition says most; report it
// beside the median (--benchmark_repetitions=N).
double Fastest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

constexpr std::uint32_t kBlocks = 4096; // 16,384 vertices, a large figure part

// Where the clip transform's input lands: its cost depends on it (inside is
// projected in the same pass; one point outside turns every earlier point
// back into clip space).
enum class Lands { Inside, Crossing, CrossingAtEnd, Outside };

struct Scene {
    std::vector<PositionBlock> positions = std::vector<PositionBlock>(kBlocks);
    std::vector<PositionBlock> lastOutside; // positions with only the very last point outside
    std::vector<PositionBlock> normals = std::vector<PositionBlock>(kBlocks);
    std::vector<PointRecord> out = std::vector<PointRecord>(4 * kBlocks);
    std::vector<std::uint8_t> codes = std::vector<std::uint8_t>(4 * kBlocks);
    std::vector<std::uint32_t> colours = std::vector<std::uint32_t>(4 * kBlocks);
    std::vector<LightingRecord> records = std::vector<LightingRecord>(4 * kBlocks);
    Matrix4 screen, inside, crossing, outside;

    Scene() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        for (std::uint32_t b = 0; b < kBlocks; ++b)
            for (int j = 0; j < 4; ++j) {
                positions[b].x[j] = coordinate(random);
                positions[b].y[j] = coordinate(random);
                positions[b].z[j] = coordinate(random);
                positions[b].w[j] = 1.0f;
                normals[b].x[j] = 0.0f;
                normals[b].y[j] = 0.6f;
                normals[b].z[j] = 0.8f;
            }
        for (std::uint32_t i = 0; i < 4 * kBlocks; ++i)
            records[i] = {static_cast<std::uint16_t>(i & 0xFFFF), static_cast<std::uint16_t>(i & 0xFFFF)};
        // An object two units in front of the eye: x and y within 1 of w near 2,
        // z from 0.5 to 1.5 of w: every point inside.
        inside(2, 2) = 0.5f;
        inside(2, 3) = 1.0f;
        inside(3, 2) = 0.1f;
        inside(3, 3) = 2.0f;
        // The same object moved left so that about a quarter of it is off the
        // view, spread through the whole part.
        crossing = inside;
        crossing(0, 3) = -1.5f;
        // Beyond the far plane: z above w everywhere.
        outside = inside;
        outside(2, 3) = 4.0f;
        lastOutside = positions;
        lastOutside[kBlocks - 1].x[3] = 100.0f;
        // The inside object straight to pixels of an 800 x 600 view: the
        // viewport applied before the division by w.
        screen = inside;
        for (int c = 0; c < 4; ++c) {
            screen(0, c) = 400.0f * inside(0, c) + 400.0f * inside(3, c);
            screen(1, c) = -300.0f * inside(1, c) + 300.0f * inside(3, c);
        }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Configure(CSoftwareGeometryProcessor& gp) {
    gp.SetViewportSize(800, 600);
    gp.SetAmbient(0.2f, 0.2f, 0.2f);
}

// False (and the run marked skipped) when this processor lacks the path.
bool Available(benchmark::State& state, const CSoftwareGeometryProcessor& gp, GeometryPath path) {
    if (gp.Path() == path)
        return true;
    state.SkipWithError("this processor lacks the path");
    return false;
}

void TransformScreen(benchmark::State& state, GeometryPath path) {
    Scene& s = TheScene();
    CSoftwareGeometryProcessor gp(path);
    if (!Available(state, gp, path))
        return;
    Configure(gp);
    for (auto _ : state) {
        gp.TransformScreen(s.screen, s.positions.data(), s.out.data(), kBlocks);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * kBlocks);
}

void TransformClip(benchmark::State& state, GeometryPath path, Lands lands) {
    Scene& s = TheScene();
    CSoftwareGeometryProcessor gp(path);
    if (!Available(state, gp, path))
        return;
    Configure(gp);
    const Matrix4& m = lands == Lands::Crossing ? s.crossing : lands == Lands::Outside ? s.outside : s.inside;
    const PositionBlock* input = lands == Lands::CrossingAtEnd ? s.lastOutside.data() : s.positions.data();
    const int expected = lands == Lands::Inside    ? kClipInside
                         : lands == Lands::Outside ? kClipOutside
                                                   : kClipCrossing;
    if (gp.TransformClip(m, input, s.out.data(), s.codes.data(), kBlocks) != expected) {
        state.SkipWithError("the input does not land where the case says");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(gp.TransformClip(m, input, s.out.data(), s.codes.data(), kBlocks));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * kBlocks);
}

void LightPart(benchmark::State& state, GeometryPath path) {
    Scene& s = TheScene();
    CSoftwareGeometryProcessor gp(path);
    Configure(gp);
    CLight sun(kLightTypeDirectional), torch(kLightTypePoint);
    sun.State().description.kind = kLightKindDirectional;
    sun.State().work.direction[2] = 1.0f;
    torch.State().description.kind = kLightKindPoint;
    torch.SetRange(3.0f);
    for (CLight* light : {&sun, &torch})
        for (float& c : light->State().diffuseProduct)
            c = 0.5f;
    gp.SetLight(&sun);
    CLight* lights[1] = {&torch};
    const float material[3] = {0.7f, 0.7f, 0.7f};
    for (auto _ : state) {
        gp.LightPart(s.positions.data(), kBlocks, s.normals.data(), kBlocks, s.colours.data(),
                     s.records.data(), 4 * kBlocks, lights, 1, material);
        benchmark::DoNotOptimize(s.colours.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * kBlocks);
}

// The reference: copying the bytes a call writes, per vertex.
void Memcpy(benchmark::State& state, std::size_t bytesPerVertex) {
    const std::size_t bytes = bytesPerVertex * 4 * kBlocks;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * kBlocks);
}

BENCHMARK_CAPTURE(TransformScreen, avx2, GeometryPath::Avx2)->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformScreen, sse2, GeometryPath::Sse2)->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformScreen, scalar, GeometryPath::Scalar)->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, inside_avx2, GeometryPath::Avx2, Lands::Inside)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, inside_sse2, GeometryPath::Sse2, Lands::Inside)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, inside_scalar, GeometryPath::Scalar, Lands::Inside)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, crossing_avx2, GeometryPath::Avx2, Lands::Crossing)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, crossing_sse2, GeometryPath::Sse2, Lands::Crossing)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, crossing_scalar, GeometryPath::Scalar, Lands::Crossing)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, crossing_at_end_avx2, GeometryPath::Avx2, Lands::CrossingAtEnd)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, crossing_at_end_sse2, GeometryPath::Sse2, Lands::CrossingAtEnd)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, crossing_at_end_scalar, GeometryPath::Scalar, Lands::CrossingAtEnd)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, outside_avx2, GeometryPath::Avx2, Lands::Outside)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, outside_sse2, GeometryPath::Sse2, Lands::Outside)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(TransformClip, outside_scalar, GeometryPath::Scalar, Lands::Outside)
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(Memcpy, transformed_points_16_bytes, sizeof(PointRecord))
    ->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(LightPart, sse2, GeometryPath::Sse2)->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(LightPart, scalar, GeometryPath::Scalar)->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(Memcpy, colours_4_bytes, sizeof(std::uint32_t))->ComputeStatistics("min", Fastest);

} // namespace

BENCHMARK_MAIN();
