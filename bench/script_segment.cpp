// One tick of a script program: 300 running instances of a three-condition
// trigger over 300 units (alive, within reach of a point, hit points above a
// threshold; none ever fires) and 300 sleeping threads, beside the same three
// conditions computed by plain calls on the same objects in the same run.
// The program's tick should cost at most twenty plain passes; the per-tick
// time is reported against the 5 ms a zone tick may take.
//
// Counters: ms_per_tick, share_of_zone_tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "script/script.h"
#include "script/script_world.h"

namespace {

constexpr int kUnits = 300;
constexpr int kSleepers = 300;
constexpr double kZoneTickMs = 5.0;

class Unit : public CBaseObject {
public:
    explicit Unit(std::int32_t key) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "Unit"; }
    int GetClassCode() const override { return 80; }
    float x = 0, y = 0, z = 0;
    float hp = 10, maxHp = 20;
    bool dead = false;
};

class World : public IScriptWorld {
public:
    World() {
        for (int i = 0; i < kUnits; ++i) {
            units.push_back(std::make_unique<Unit>(i + 1));
            units.back()->x = static_cast<float>(i % 20) * 3.0f + 100.0f;
            units.back()->y = static_cast<float>(i / 20) * 3.0f;
        }
    }
    CBaseObject* FindObject(std::int32_t key) override {
        return key >= 1 && key <= kUnits ? units[static_cast<std::size_t>(key - 1)].get() : nullptr;
    }
    bool GetPosition(CBaseObject* object, float& x, float& y, float& z) override {
        auto* u = static_cast<Unit*>(object);
        x = u->x;
        y = u->y;
        z = u->z;
        return true;
    }
    bool GetHalfStats(CBaseObject* object, float& hp, float& maxHp, float& mana, float& maxMana,
                      bool& dead) override {
        auto* u = static_cast<Unit*>(object);
        hp = u->hp;
        maxHp = u->maxHp;
        mana = maxMana = 0.0f;
        dead = u->dead;
        return true;
    }
    std::vector<std::unique_ptr<Unit>> units;
};

std::string ProgramText() {
    std::string text = "DeclareScript Watch( u : object )\n"
                       "Script Watch( if ( IsAlive(u) IsLess(DistanceUnitPoint(u, 10, 10), 5) IsGreater(HP(u), 5) )\n"
                       "  then ( KillScript() ) )\n"
                       "WorldScript(\n";
    for (int i = 1; i <= kUnits; ++i)
        text += "  Watch(GetObject(" + std::to_string(i) + "))\n";
    text += "  Sleep(100000000) )\n";
    return text;
}

struct Program {
    World world;
    CScript program;
    bool ready = false;

    Program() {
        program.SetWorld(&world);
        if (!program.LoadText(ProgramText()) || !program.LoadText("WorldScript( Sleep(100000000) )", 0))
            return;
        CScriptBlock* sleeper = program.GetWorldBlocks().back().get();
        for (int i = 0; i < kSleepers - 1; ++i)
            program.StartThread(sleeper);
        // The first tick starts the instances.
        program.Segment();
        ready = program.GetInstances().size() == static_cast<std::size_t>(kUnits) &&
                program.GetThreads().size() == static_cast<std::size_t>(kSleepers);
    }
};

void ScriptSegment(benchmark::State& state) {
    Program p;
    if (!p.ready) {
        state.SkipWithError(p.program.GetLastError().text.c_str());
        return;
    }
    for (auto _ : state)
        p.program.Segment();
    if (p.program.GetInstances().size() != static_cast<std::size_t>(kUnits))
        state.SkipWithError("a trigger fired");
    state.counters["ms_per_tick"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["share_of_zone_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1e-3 * kZoneTickMs,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PlainConditions(benchmark::State& state) {
    World world;
    IScriptWorld& w = world;
    for (auto _ : state) {
        int fired = 0;
        for (int key = 1; key <= kUnits; ++key) {
            CBaseObject* u = w.FindObject(key);
            float hp = 0, maxHp = 0, mana = 0, maxMana = 0, x = 0, y = 0, z = 0;
            bool dead = false;
            if (!w.GetHalfStats(u, hp, maxHp, mana, maxMana, dead) || dead)
                continue;
            if (!w.GetPosition(u, x, y, z) || !(std::hypot(x - 10.0f, y - 10.0f) < 5.0f))
                continue;
            if (w.GetHalfStats(u, hp, maxHp, mana, maxMana, dead) && hp > 5.0f)
                ++fired;
        }
        benchmark::DoNotOptimize(fired);
    }
    state.counters["ms_per_tick"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(PlainConditions);
BENCHMARK(ScriptSegment);
BENCHMARK_MAIN();
