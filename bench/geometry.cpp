// Vertices per second of the transform stage's SSE2 path beside its scalar
// path and beside a plain memcpy of the bytes each call writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/geometry_processor.h"
#include "render/light.h"

namespace {

constexpr std::uint32_t kBlocks = 4096; // 16,384 vertices, a large figure part

struct Scene {
    std::vector<PositionBlock> positions = std::vector<PositionBlock>(kBlocks);
    std::vector<PositionBlock> normals = std::vector<PositionBlock>(kBlocks);
    std::vector<PointRecord> out = std::vector<PointRecord>(4 * kBlocks);
    std::vector<std::uint8_t> codes = std::vector<std::uint8_t>(4 * kBlocks);
    std::vector<std::uint32_t> colours = std::vector<std::uint32_t>(4 * kBlocks);
    std::vector<LightingRecord> records = std::vector<LightingRecord>(4 * kBlocks);
    Matrix4 screen, clip;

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
        // An object a few units in front of the eye: everything lands inside.
        clip = Matrix4{};
        clip(2, 3) = 4.0f;
        clip(3, 2) = 0.5f;
        clip(3, 3) = 3.0f;
        clip(2, 2) = 0.5f;
        screen = clip;
        screen(0, 3) = 400.0f;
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

void TransformScreen(benchmark::State& state, GeometryPath path) {
    Scene& s = TheScene();
    CSoftwareGeometryProcessor gp(path);
    Configure(gp);
    for (auto _ : state) {
        gp.TransformScreen(s.screen, s.positions.data(), s.out.data(), kBlocks);
        benchmark::DoNotOptimize(s.out.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * kBlocks);
}

void TransformClip(benchmark::State& state, GeometryPath path) {
    Scene& s = TheScene();
    CSoftwareGeometryProcessor gp(path);
    Configure(gp);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            gp.TransformClip(s.clip, s.positions.data(), s.out.data(), s.codes.data(), kBlocks));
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
    }
    state.SetItemsProcessed(state.iterations() * 4 * kBlocks);
}

BENCHMARK_CAPTURE(TransformScreen, simd, GeometryPath::Simd);
BENCHMARK_CAPTURE(TransformScreen, scalar, GeometryPath::Scalar);
BENCHMARK_CAPTURE(TransformClip, simd, GeometryPath::Simd);
BENCHMARK_CAPTURE(TransformClip, scalar, GeometryPath::Scalar);
BENCHMARK_CAPTURE(Memcpy, transformed_points_16_bytes, sizeof(PointRecord));
BENCHMARK_CAPTURE(LightPart, simd, GeometryPath::Simd);
BENCHMARK_CAPTURE(LightPart, scalar, GeometryPath::Scalar);
BENCHMARK_CAPTURE(Memcpy, colours_4_bytes, sizeof(std::uint32_t));

} // namespace

BENCHMARK_MAIN();
