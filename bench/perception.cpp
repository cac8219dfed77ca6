// Perception on the sample zone: 300 units of two hostile sides spread over
// it, each running the brain's perception update once per tick, over 1,000
// ticks; beside it, in the same run, a plain loop over every pair of units
// (the range product, and a line of sight for each pair in range).
// The goal is at most 1 ms per tick on one core.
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
#include "ai/alarm_state.h"
#include "ai/perception.h"
#include "mapobjects/map_object.h"
#include "writers/aiinfo_writer.h"
#include "writers/sample_zone.h"

namespace {

// One fixture serves both benchmarks: it writes and loads the zone, places the units, enters them
// in the map's sector grid and fills the perception context before timing starts. The measured
// path runs from Tick through UpdatePerception, which gets each unit with its own record and the
// shared context. The pairwise loop reads the same positions and values but leaves the records
// alone, so both timings describe one population.
constexpr int kUnits = 300;
constexpr int kTicks = 1000;

// A single object plays every role the update needs: the sector grid takes it as a map object and
// UpdatePerception as a perceiving unit. Most answers are constants, so units differ only in key,
// side, position, facing and record.
class BenchUnit : public CMapObject, public IAIUnit, public IPerceptionUnit {
public:
    explicit BenchUnit(std::int32_t id, int side) : side_(side) { key_ = id; }
    const char* GetClassName() const override { return "BenchUnit"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    bool IsDead() override { return false; }
    int GetAILayer() const override { return 3; }
    float GetAIRadius() const override { return 0.4f; }
    bool HasUniformCost() const override { return false; }
    bool UsesSecondPresenceLayer() const override { return false; }
    void GetMoveSpeeds(float& move, float& turn) const override { move = turn = 0.1f; }

    CMapObject& GetUnitObject() override { return *this; }
    int GetSide() const override { return side_; }
    std::int32_t GetPlayerKey() const override { return -1; }
    bool IsEnemyOf(const IPerceptionUnit& other) const override { return other.GetSide() != side_; }
    void AddEnemySides(std::uint32_t) override {}
    const PerceptionValues& GetPerceptionValues() const override { return values; }
    EyeTerms GetEyeTerms() const override { return EyeTerms{1.0f, 0.0f, 0.0f}; }
    bool GetAlertFlag() const override { return false; }
    bool IsKeptActive() const override { return true; }
    Vector3 GetAimPoint() override {
        const Vector3& p = GetLocalPosition();
        return Vector3{p.x, p.y, p.z + 1.2f};
    }
    // The same 1.2 that GetAimPoint adds to z; change the two together.
    float GetSightHeight() override { return 1.2f; }
    CPerceptionRecord* GetPerceptionRecord() override { return &record; }
    const IPerceptionBrain* GetPerceptionBrain() const override { return nullptr; }
    CAlarmState* GetAlarmState() override { return &alarm; }

    PerceptionValues values;
    CPerceptionRecord record;
    CAlarmState alarm;

private:
    int side_;
};

class NoWorld : public IPerceptionWorld {
public:
    // One bit per side: side 0 gives 1 and side 1 gives 2, so neither mask contains the other
    // side. The shift needs a side from 0 to 31.
    std::uint32_t GetFriendMask(int side) const override { return 1u << side; }
    void SendUnitEventToViewers(CMapObject&, int) override {}
};

// The context points at the map and world members, so a fixture must stay where it was built.
struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("bench_perception." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        writers::WriteSampleZone(folder.string());
        aiinfowriter::WriteSampleAiInfo(folder.string());
        map.Load((folder / (std::string(writers::kSampleZoneMap) + ".mpr")).string(), folder.string() + "/");
        // The fixed seed repeats the same layout on every run with the same standard library.
        std::mt19937 rng(38);
        std::uniform_real_distribution<float> pos(2.0f, 126.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < kUnits; ++i) {
            // Even indices go to side 0 and odd ones to side 1, 150 each. Separate heap objects
            // keep the grid's pointers valid while the vector grows.
            units.push_back(std::make_unique<BenchUnit>(i + 1, i & 1));
            BenchUnit& u = *units.back();
            // Braces evaluate left to right, so x is drawn before y; z is a placeholder until the
            // loaded map supplies the height.
            const Vector3 p{pos(rng), pos(rng), 0.0f};
            u.SetLocalPosition(Vector3{p.x, p.y, map.GetSurfaceHeight(p)});
            const float a = angle(rng);
            u.TurnToDirection(Vector3{std::cos(a), std::sin(a), 0.0f});
            u.values.sightRange = 18.0f;
            u.values.visibilityFactor = 1.0f;
            u.values.viewConeCos = 0.5f;
            u.values.peripheralRadius = 2.0f;
            u.values.senseLifeRange = 4.0f;
            u.values.lifeSignFactor = 1.0f;
            u.values.hearingRange = 10.0f;
            // Starting values run from 1 to 11 (i = 0 gives 1, i = 10 gives 11, i = 11 gives 1
            // again), so the units do not all start in step.
            u.record.candidateCountdown = 1 + i % 11;
            map.GetSectorGrid().AddObject(&u);
        }
        context.map = &map;
        context.world = &world;
        SharedPerceptionContext() = context;
    }
    ~Fixture() {
        // All records are reset before the first unit leaves the grid, hence two loops.
        for (auto& u : units)
            u->record.Reset();
        for (auto& u : units)
            map.GetSectorGrid().RemoveObject(u.get());
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Seen units are forgotten every 64 ticks so that the sight test keeps working.
    void Tick(int t) {
        for (auto& u : units) {
            // True at t = 0, 64, 128 and so on, 16 times in 1,000 ticks. Each list is emptied just
            // before its own unit's update.
            if ((t & 63) == 0)
                u->record.seen.clear();
            perception::UpdatePerception(*u, u->record, context);
        }
    }

    std::filesystem::path folder;
    CAIMap map;
    NoWorld world;
    CPerceptionContext context;
    std::vector<std::unique_ptr<BenchUnit>> units;
};

Fixture& Shared() {
    // Built on the first call, which both benchmarks make ahead of their timed loops, and
    // destroyed at program exit.
    static Fixture f;
    return f;
}

void BM_UpdatePerceptionPerTick(benchmark::State& state) {
    Fixture& f = Shared();
    int t = 0;
    std::size_t seen = 0;
    for (auto _ : state) {
        f.Tick(t++);
        // Summed on every tick, because a single reading at the end would depend on how long ago
        // the lists were cleared.
        for (auto& u : f.units)
            seen += u->record.seen.size();
    }
    // An average over ticks and units: a sum of 600,000 after 1,000 ticks gives 2. The max avoids
    // dividing by zero.
    state.counters["seen per unit"] = double(seen) / double(std::max(1, t) * kUnits);
}
BENCHMARK(BM_UpdatePerceptionPerTick)->Iterations(kTicks)->Unit(benchmark::kMicrosecond);

// Reference: every pair, the range product, and a line of sight for each pair in range.
void BM_NaivePairsPerTick(benchmark::State& state) {
    Fixture& f = Shared();
    std::size_t inSight = 0;
    for (auto _ : state) {
        for (auto& u : f.units)
            for (auto& t : f.units) {
                // Only the unit itself is skipped. Each pair is visited in both directions, 89,700
                // visits per pass, because the range depends on who looks at whom.
                if (u == t)
                    continue;
                const Vector3& a = u->GetLocalPosition();
                const Vector3& b = t->GetLocalPosition();
                const float dx = a.x - b.x, dy = a.y - b.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float g = t->values.visibilityMultiplier * u->values.sightMultiplier *
                                t->values.visibilityFactor * u->values.sightRange;
                // The cheap range test comes first, so the line of sight is traced only for pairs
                // within g. Its result then scales the range: with g = 18, a result of 0.5
                // requires d below 9, and 0 rejects every distance.
                if (d < g && d < f.map.IsLineOfSight(u->GetAimPoint(), t->GetAimPoint()) * g)
                    ++inSight;
            }
        benchmark::DoNotOptimize(inSight);
    }
}
// A tenth of the ticks is enough here, since times are reported per iteration and stay comparable.
BENCHMARK(BM_NaivePairsPerTick)->Iterations(kTicks / 10)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
