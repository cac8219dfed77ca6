// AI map speed on the sample zone, each beside a plain reference in the same run:
//   QueryRadius with 300 units, radii 10 and 50  vs  a scan of all 300 units;
//   IsLineOfSight over a million segments         vs  a plain 16.16 walk over the
//                                                     tile heights of the same segments;
//   a whole-map RebuildArea (part of the start-up budget), timed alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "mapobjects/map_object.h"
#include "writers/aiinfo_writer.h"
#include "writers/sample_zone.h"

namespace {

constexpr int kUnits = 300;
constexpr int kSegments = 1000000;

class BenchUnit : public CMapObject, public IAIUnit {
public:
    const char* GetClassName() const override { return "BenchUnit"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    int GetAILayer() const override { return 3; }
    float GetAIRadius() const override { return 0.4f; }
    bool HasUniformCost() const override { return false; }
    bool UsesSecondPresenceLayer() const override { return false; }
    void GetMoveSpeeds(float& move, float& turn) const override { move = turn = 0.1f; }
};

struct Segment {
    Vector3 from, to;
};

// Shared input of the benchmarks here. The constructor's order matters: the zone and its AI info
// must be on disk before the map loads, and the map must be loaded before units join its grid or
// segment ends ask it for the surface height.
struct Fixture {
    Fixture() {
        // The process id keeps two runs at once from writing into, or deleting, each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("bench_ai_map." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        writers::WriteSampleZone(folder.string());
        aiinfowriter::WriteSampleAiInfo(folder.string());
        path = (folder / (std::string(writers::kSampleZoneMap) + ".mpr")).string();
        map.Load(path, folder.string() + "/");
        // Units, centres and segments draw from this one seeded generator in turn, so an extra
        // draw early on shifts everything after it.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(2.0f, 126.0f);
        for (int i = 0; i < kUnits; ++i) {
            units.push_back(std::make_unique<BenchUnit>());
            units.back()->SetLocalPosition(Vector3{pos(rng), pos(rng), 0.0f});
            // The grid gets a bare pointer and the vector keeps ownership. Each unit has its own
            // heap block, so growth of the vector does not move it.
            map.GetSectorGrid().AddObject(units.back().get());
        }
        for (int i = 0; i < 1024; ++i)
            centres.push_back(Vector3{pos(rng), pos(rng), 0.0f});
        std::uniform_real_distribution<float> offset(-12.0f, 12.0f);
        for (int i = 0; i < kSegments; ++i) {
            Vector3 a{pos(rng), pos(rng), 0.0f};
            // Clamped so that both ends stay within 2 to 126: a start at 120 with an offset of 10
            // ends at 126, not 130. The plain walk indexes its heights without a bounds check and
            // relies on this margin.
            Vector3 b{std::fmin(126.0f, std::fmax(2.0f, a.x + offset(rng))),
                      std::fmin(126.0f, std::fmax(2.0f, a.y + offset(rng))), 0.0f};
            a.z = map.GetSurfaceHeight(a) + 1.7f;
            b.z = map.GetSurfaceHeight(b) + 1.0f;
            segments.push_back({a, b});
        }
    }
    ~Fixture() {
        // With an error_code a failed removal is noted there instead of thrown, which would end
        // the program from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;
    std::string path;
    CAIMap map;
    std::vector<std::unique_ptr<BenchUnit>> units;
    std::vector<Vector3> centres;
    std::vector<Segment> segments;
};

Fixture& Get() {
    static Fixture fixture;
    return fixture;
}

void BM_QueryRadius(benchmark::State& state) {
    Fixture& f = Get();
    const float radius = float(state.range(0));
    std::vector<CMapObject*> found;
    std::size_t i = 0, total = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 1,024 centres, so query 1,024 is back at centre 0; the
        // scan below takes them in the same order.
        f.map.GetSectorGrid().QueryRadius(f.centres[i++ & 1023], found, radius);
        total += found.size();
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_QueryRadius)->Arg(10)->Arg(50);

void BM_ScanAllUnits(benchmark::State& state) {
    Fixture& f = Get();
    const float radius = float(state.range(0));
    std::vector<CMapObject*> found;
    std::size_t i = 0, total = 0;
    for (auto _ : state) {
        const Vector3& c = f.centres[i++ & 1023];
        found.clear();
        for (const auto& u : f.units) {
            const Vector3& p = u->GetLocalPosition();
            const float dx = p.x - c.x, dy = p.y - c.y;
            // Comparing squares spares a root per unit. The test is strict: with radius 10, a unit
            // at dx 6, dy 8 gives 100 < 100 and is left out.
            if (dx * dx + dy * dy < radius * radius)
                found.push_back(u.get());
        }
        total += found.size();
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_ScanAllUnits)->Arg(10)->Arg(50);

void BM_LineOfSight(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Segment& s : f.segments)
            sum += f.map.IsLineOfSight(s.from, s.to);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_LineOfSight)->Unit(benchmark::kMillisecond);

// The reference: the same fixed-point walk and height test, nothing else.
void BM_PlainFixedPointWalk(benchmark::State& state) {
    Fixture& f = Get();
    const int width = f.map.GetWidth();
    // Copied out before the timed loop, so the walk pays for one array read per step and not for
    // the tile accessor.
    std::vector<std::uint16_t> heights(std::size_t(width) * std::size_t(f.map.GetHeight()));
    for (int y = 0; y < f.map.GetHeight(); ++y)
        for (int x = 0; x < width; ++x)
            heights[std::size_t(y) * std::size_t(width) + std::size_t(x)] = f.map.Tile(x, y).height;
    const float scale = f.map.GetHeightScale();
    for (auto _ : state) {
        int clear = 0;
        for (const Segment& s : f.segments) {
            const float dx = s.to.x - s.from.x, dy = s.to.y - s.from.y, dz = s.to.z - s.from.z;
            // One step per half unit of 3D length: dx 3, dy 4, dz 0 is 5 long and takes 10 steps.
            // A segment that rounds to no steps is skipped, which also keeps a zero length out of
            // the divisions below.
            const float steps = std::sqrt(dx * dx + dy * dy + dz * dz) / 0.5f;
            const int n = int(std::nearbyint(steps));
            if (n < 1)
                continue;
            // 131072 is 2 * 65536: two tiles per unit, with 16 fraction bits. An x of 10.25
            // becomes 1343488, and shifting right by 16 gives tile 20.
            std::int64_t x = std::int64_t(std::nearbyint(s.from.x * 131072.0f));
            std::int64_t y = std::int64_t(std::nearbyint(s.from.y * 131072.0f));
            // Divided by the unrounded step count, so the walk may stop up to half a step before
            // or beyond the end point.
            const std::int64_t ix = std::int64_t(std::nearbyint(dx / steps * 131072.0f));
            const std::int64_t iy = std::int64_t(std::nearbyint(dy / steps * 131072.0f));
            std::int64_t h = std::int64_t(std::nearbyint(s.from.z * scale)) * 65536;
            const std::int64_t ih =
                std::int64_t(std::nearbyint((s.to.z - s.from.z) * scale * 65536.0f / steps));
            bool seen = true;
            // The position advances before the test, so the start point itself is not tested. A
            // tile exactly as high as the ray blocks it, and the first blocked tile ends the walk.
            for (int k = 0; k < n && seen; ++k) {
                x += ix, y += iy, h += ih;
                seen = heights[std::size_t(y >> 16) * std::size_t(width) + std::size_t(x >> 16)] < (h >> 16);
            }
            clear += seen;
        }
        benchmark::DoNotOptimize(clear);
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_PlainFixedPointWalk)->Unit(benchmark::kMillisecond);

void BM_RebuildWholeMap(benchmark::State& state) {
    Fixture& f = Get();
    for (auto _ : state)
        f.map.RebuildArea(0, f.map.GetWidth() - 1, 0, f.map.GetHeight() - 1);
}
BENCHMARK(BM_RebuildWholeMap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
