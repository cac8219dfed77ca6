// Drawing a zone's terrain: an 8 x 8-sector map with hills and a lake, every
// sector at detail 0, ground and water of the whole view range culled,
// transformed, cut into tiles and drawn. Beside it, the render device draws
// the same emitted vertices from arrays prepared once, so the ratio is what
// the terrain's own work costs on top of drawing (goal: at most 1.5).
//
// Times are the CPU time of the drawing thread on the software OpenGL driver;
// nothing is read back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "draw_stage.h"
#include "terrain/terrain.h"
#include "writers/map_archive_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSectors = 8;

// Keeps what the terrain hands the device while asked to.
class CapturingDevice final : public CD3DVisualizator {
public:
    int DrawTransformed(TexturedVertex* vertices, std::uint32_t vertexCount, std::uint16_t* indices,
                        std::uint32_t indexCount) override {
        if (capture) {
            drawnVertices.emplace_back(vertices, vertices + vertexCount);
            drawnIndices.emplace_back(indices, indices + indexCount);
        }
        return CD3DVisualizator::DrawTransformed(vertices, vertexCount, indices, indexCount);
    }
    bool capture = false;
    std::vector<std::vector<TexturedVertex>> drawnVertices;
    std::vector<std::vector<std::uint16_t>> drawnIndices;
};

mapwriter::ArchiveFields HillsAndLake() {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(kSectors, kSectors, 0);
    fields.map.materials.resize(2);
    fields.map.materials[1].type = 1;
    fields.map.materials[1].opacity = 0.5f;
    for (int sy = 0; sy < kSectors; ++sy)
        for (int sx = 0; sx < kSectors; ++sx) {
            mapwriter::SectorFields& s = fields.sectors[std::size_t(sy * kSectors + sx)];
            for (int r = 0; r < mapwriter::kSide; ++r)
                for (int c = 0; c < mapwriter::kSide; ++c) {
                    const float x = float(sx * 32 + c), y = float(sy * 32 + r);
                    const float h = 3.0f + 2.0f * std::sin(x * 0.11f) * std::cos(y * 0.07f);
                    s.Ground(c, r).height = std::uint16_t(h / 100.0f * 65534.0f);
                }
            if (sx >= 2 && sx < 5 && sy >= 2 && sy < 5) {
                s.flags = 1;
                for (int i = 0; i < mapwriter::kTiles; ++i) {
                    s.secondTiles[std::size_t(i)] = 0;
                    s.waterMaterials[std::size_t(i)] = 1;
                }
                for (auto& v : s.water)
                    v.height = std::uint16_t(4.0f / 100.0f * 65534.0f);
            }
        }
    return fields;
}

struct Stage {
    std::unique_ptr<platform::DisplayWindow> window;
    CapturingDevice device;
    CTerrain terrain;
    bool ready = false;

    Stage() {
        if (!benchstage::OpenDevice("terrain bench", kWidth, kHeight, window, device))
            return;

        const std::string path =
            (std::filesystem::temp_directory_path() / ("terrain_bench_" + std::to_string(getpid()) + ".mpr"))
                .string();
        mapwriter::WriteArchive(HillsAndLake(), path);
        terrain.Init();
        const bool loaded = terrain.LoadMap(path, "tolvar", false) == 1;
        std::filesystem::remove(path);
        if (!loaded) {
            std::fprintf(stderr, "map not loaded: %s\n", terrain.GetLastError().c_str());
            return;
        }
        CLight sun(kLightTypeDirectional);
        sun.SetDirectional({0.8f, 0.8f, 0.8f}, {0.5f, 0.5f, -0.70710677f});
        const float ambient[4] = {0.35f, 0.35f, 0.35f, 1.0f};
        terrain.SetSun(sun, ambient);

        // The camera over the lake, looking along +y and 45 degrees down.
        const Vector3 p{128.0f, 40.0f, 60.0f};
        benchstage::LookDownAlongY(device, p);
        terrain.SetEyePosition(p);
        terrain.SetDetailDistances(1.0e6f, 1.0e6f); // every sector at detail 0
        terrain.SetViewRange(128.0f, 128.0f, 200.0f);
        // The first frame loads, builds and lights the sectors; the figure
        // is about the frames after it.
        device.BeginScene();
        terrain.DrawGround(device);
        terrain.DrawWater(device);
        device.EndScene();
        ready = true;
    }
};

Stage& GetStage() {
    static Stage* stage = new Stage();
    return *stage;
}

void TerrainFrame(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device or map");
        return;
    }
    for (auto _ : state) {
        s.device.BeginScene();
        s.terrain.DrawGround(s.device);
        s.terrain.DrawWater(s.device);
        s.device.EndScene();
    }
}

void PreparedArrays(benchmark::State& state) {
    Stage& s = GetStage();
    if (!s.ready) {
        state.SkipWithError("no device or map");
        return;
    }
    s.device.drawnVertices.clear();
    s.device.drawnIndices.clear();
    s.device.capture = true;
    s.device.BeginScene();
    s.terrain.DrawGround(s.device);
    s.terrain.DrawWater(s.device);
    s.device.EndScene();
    s.device.capture = false;
    std::vector<std::vector<TexturedVertex>> work = s.device.drawnVertices;
    std::size_t triangles = 0;
    for (const auto& i : s.device.drawnIndices)
        triangles += i.size() / 3;
    for (auto _ : state) {
        s.device.BeginScene();
        for (std::size_t d = 0; d < work.size(); ++d) {
            work[d] = s.device.drawnVertices[d];
            s.device.DrawTransformed(work[d].data(), std::uint32_t(work[d].size()),
                                     s.device.drawnIndices[d].data(),
                                     std::uint32_t(s.device.drawnIndices[d].size()));
        }
        s.device.EndScene();
    }
    state.counters["draws"] = double(work.size());
    state.counters["triangles"] = double(triangles);
}

BENCHMARK(TerrainFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PreparedArrays)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
