// Terrain speed on the sample zone, each beside a plain reference in the same run:
//   GetHeight at a million random points  vs  a bilinear read of a plain array
//                                              of the same grid heights;
//   loading, building and lighting the 16   vs  decoding the same sectors'
//   sectors                                     vertex records alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/resource_pack.h"
#include "terrain/map_archive.h"
#include "terrain/terrain.h"
#include "writers/map_archive_writer.h"
#include "writers/sample_zone.h"

namespace {

constexpr int kPoints = 1000000;
// 4 sectors of 32 cells each along a side, plus the closing edge: 4 * 32 + 1 = 129.
constexpr int kSide = 129; // grid vertices along the sample map

// Holds what the benchmarks share: the written map, a terrain with its 16 sectors already loaded,
// a plain copy of the heights, and the sample points. Loading here keeps that work out of the
// height timings.
struct Fixture {
    Fixture() {
        // The process id in the name keeps runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("bench_terrain." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "greenfold.mpr").string();
        mapwriter::WriteArchive(writers::SampleZoneArchive(), path);
        terrain.Init();
        terrain.LoadMap(path, "tolvar", false);
        // All 16 sectors must be loaded before the height copy below, which dereferences GetVertex
        // for the whole grid.
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                terrain.GetSector(sx, sy, kSectorLoaded, true);
        heights.resize(std::size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                heights[std::size_t(y) * kSide + std::size_t(x)] = terrain.GetVertex(x, y, 0)->z;
        // The fixed seed gives the same points on each run; the unsigned arithmetic simply wraps
        // at 32 bits.
        std::uint32_t s = 12345;
        points.resize(2 * std::size_t(kPoints));
        for (float& p : points) {
            s = s * 1664525u + 1013904223u;
            // The top 24 bits become a fraction below 1, so p lies in [1, 127): a fraction of 0.5
            // gives 64. The bilinear read therefore reaches vertex 127 at most, inside the 129 of
            // the grid.
            p = 1.0f + float(s >> 8) / float(1u << 24) * 126.0f;
        }
    }
    ~Fixture() {
        terrain.Clear();
        // With an error code, remove_all reports a file system failure instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::string path;
    CTerrain terrain;
    std::vector<float> heights;
    std::vector<float> points;
};

// Built on the first call, which each benchmark makes before its timed loop, and destroyed at
// program exit, so the map file stays available for reopening.
Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_TerrainGetHeight(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i)
            sum += f.terrain.GetHeight(f.points[2 * std::size_t(i)], f.points[2 * std::size_t(i) + 1], 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TerrainGetHeight)->Unit(benchmark::kMillisecond);

void BM_ReferenceBilinearArray(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) {
            const float x = f.points[2 * std::size_t(i)], y = f.points[2 * std::size_t(i) + 1];
            // Truncation equals floor here because the coordinates are positive: x = 10.25 gives
            // cell 10 and fx = 0.25.
            const int x0 = int(x), y0 = int(y);
            const float fx = x - float(x0), fy = y - float(y0);
            // row points at the cell's first corner; adding kSide steps to the same column in the
            // next grid row.
            const float* row = &f.heights[std::size_t(y0) * kSide + std::size_t(x0)];
            const float a = row[0] + (row[1] - row[0]) * fx;
            const float b = row[kSide] + (row[kSide + 1] - row[kSide]) * fx;
            sum += a + (b - a) * fy;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReferenceBilinearArray)->Unit(benchmark::kMillisecond);

void BM_TerrainLoadBuildLight16(benchmark::State& state) {
    Fixture& f = Shared();
    CLight sun(kLightTypeDirectional);
    sun.SetDirectional({1.0f, 1.0f, 1.0f}, {-0.95f, 0.0f, -0.31f});
    const float ambient[4] = {0.25f, 0.25f, 0.3f, 1.0f};
    CTerrain terrain;
    terrain.Init();
    for (auto _ : state) {
        // Opening the map is timed on every pass, while Init stays outside the loop. The sun is
        // set before any sector is requested as lit.
        terrain.LoadMap(f.path, "tolvar", false);
        terrain.SetSun(sun, ambient);
        int lit = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                lit += terrain.GetSector(sx, sy, kSectorLit, true) != nullptr;
        benchmark::DoNotOptimize(lit);
    }
    terrain.Clear();
}
BENCHMARK(BM_TerrainLoadBuildLight16)->Unit(benchmark::kMillisecond);

void BM_ReferenceDecodeSectorBytes(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        // The pack is opened and closed inside the loop, so this reference also pays for opening
        // the archive.
        CMappedResourceFile pack;
        pack.TryOpenResource(f.path.c_str(), 0);
        float sum = 0.0f;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                int size = 0;
                const auto* bytes = static_cast<const std::uint8_t*>(
                    pack.OpenFile(SectorFileName("greenfold", sx, sy).c_str(), &size));
                // Bit 0 of byte 4 selects a second layer of vertex records, stored straight after
                // the first.
                const int layers = bytes[4] & 1 ? 2 : 1;
                for (int i = 0; i < layers * kSectorVertexCount; ++i) {
                    // Records are 8 bytes each and start at byte 5, so record 1 begins at byte 13.
                    const SectorVertexRecord v = DecodeSectorVertex(bytes + 5 + std::size_t(i) * 8);
                    float nx, ny, nz;
                    DecodePackedNormal(v.normal, nx, ny, nz);
                    sum += float(v.height) * kHeightUnit + float(v.dx) * kOffsetUnit + nx + ny + nz;
                }
            }
        benchmark::DoNotOptimize(sum);
        pack.Close();
    }
}
BENCHMARK(BM_ReferenceDecodeSectorBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
