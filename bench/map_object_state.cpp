// One server tick's update passes over 1,000 map objects of which a tenth
// changed (blocks 0 to 3 marked), beside a plain loop over the same state
// bytes that makes the same two comparisons per field (against the creation
// and the running copy) and copies changed words, without bit packing.
//
// Counter: objects_per_second counts all 1,000 objects of a tick.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/base_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/server_halves.h"

namespace {

// Builds a world of map objects, then times ticks that edit a rotating tenth of them and let the
// flagged ones prepare their state update. The reference applies the same selection to flat byte
// arrays and writes the changed words to one output vector. Both sides start at tick % 10 with a
// stride of 10 and report the same counter, so their rates compare directly. Stone and Stones only
// make the base classes creatable, and World owns the managers and holds a reference to each
// object.
constexpr int kObjects = 1000;
constexpr int kChangedEvery = 10;

class Stone : public CMapObject {
public:
    const char* GetClassName() const override { return "CBenchStone"; }
    int GetClassCode() const override { return 83; }
};

class Stones : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new Stone; }
    const char* GetClassName() const override { return "CBenchStones"; }
    int GetClassCode() const override { return 904; }
};

EffectRecord Effect(int code) {
    EffectRecord r;
    r.code = static_cast<std::uint8_t>(code);
    r.level = 16;
    r.ticksLeft = 1000;
    return r;
}

struct World {
    Stones stones;
    CServerSpecificManager halves;
    std::vector<CMapObject*> objects;

    World() {
        for (int i = 0; i < kObjects; ++i) {
            auto* o = static_cast<CMapObject*>(stones.RegisterInstant(55, -1));
            // This reference is paired with the Release in the destructor.
            o->AddRef();
            o->AttachHalf(halves.RegisterInstant(71, -1));
            o->SetLocalPosition(Vector3{float(i), 2.0f * float(i), 0.5f});
            o->AddEffect(Effect(9));
            o->AddEffect(Effect(12));
            // Comes after the position and effects are set; any earlier and that setup would
            // itself follow the baseline.
            o->ResetStateBaseline();
            objects.push_back(o);
        }
    }
    ~World() {
        for (CMapObject* o : objects) {
            // The destructor body runs before any member is destroyed, so both managers still
            // exist while the half is detached and the reference given back.
            o->SetMapHalf(nullptr);
            o->Release();
        }
    }
};

// Needs an object with at least one effect; World adds two. At tick 13 the first effect's
// ticksLeft becomes 987.
void Change(CMapObject& o, int tick) {
    Vector3 p = o.GetLocalPosition();
    p.x += 0.125f;
    o.SetLocalPosition(p);
    o.GetEffects()[0].ticksLeft = 1000 - tick;
    for (int b = 0; b < 4; ++b)
        o.MarkChanged(b);
}

void BM_DeltaUpdatePass(benchmark::State& state) {
    World world;
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int i = tick % kChangedEvery; i < kObjects; i += kChangedEvery)
            Change(*world.objects[std::size_t(i)], tick);
        // All 1,000 flags are read each tick, which is why the counter uses 1,000 and not the 100
        // changed objects.
        for (CMapObject* o : world.objects)
            if (o->GetFlags() & kMapObjectStateChanged)
                o->PrepareStateUpdate();
        benchmark::DoNotOptimize(world.objects.back()->GetStateSet().GetUpdateStream().GetSize());
    }
    // The library multiplies the value by the iterations and divides by the time: a tick of 50
    // microseconds reports 20 million objects per second.
    state.counters["objects_per_second"] =
        benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeltaUpdatePass);

// The same state as plain bytes per object: 24 + 12 + 29 bytes compared and
// copied field by field, and the effect records copied raw.
struct PlainObject {
    std::array<std::uint8_t, 65> current{};
    std::array<std::uint8_t, 65> creation{};
    std::array<std::uint8_t, 65> running{};
    std::array<std::uint8_t, 11> effects{};
    bool changed = false;
};

void BM_PlainCompareAndCopy(benchmark::State& state) {
    std::vector<PlainObject> objects(kObjects);
    // Field widths in bytes. They must add up to at most 65, the size of the arrays that `at`
    // walks through.
    static const int fields[] = {24, 12, 1, 12, 16};
    std::vector<std::uint8_t> out;
    // A changed object emits at most 4 + 4 + 11 = 19 bytes, so a tick needs 1,900 and the vector
    // never grows while timed.
    out.reserve(1 << 16);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int i = tick % kChangedEvery; i < kObjects; i += kChangedEvery) {
            PlainObject& o = objects[std::size_t(i)];
            // Byte 40 lies in the fourth field, which starts at 37, so only the word 37 to 40
            // differs. The byte wraps after 256 changes and then equals the creation copy again.
            o.current[40] = static_cast<std::uint8_t>(o.current[40] + 1);
            o.effects[2] = static_cast<std::uint8_t>(tick);
            o.changed = true;
        }
        out.clear();
        for (PlainObject& o : objects) {
            if (!o.changed)
                continue;
            o.changed = false;
            int at = 0;
            for (int n : fields) {
                // A width of 24 gives w = 0, 4, ... 20. The width 1 fails the first test and
                // enters through the second for a single pass. Widths above 4 must be multiples of
                // 4, or their tail is not compared.
                for (int w = 0; w + 4 <= n || (w < n && n < 4); w += 4) {
                    const int len = n < 4 ? n : 4;
                    const std::uint8_t* now = o.current.data() + at + w;
                    if (std::memcmp(now, o.creation.data() + at + w, std::size_t(len)) != 0)
                        out.insert(out.end(), now, now + len);
                    // Independent of the comparison above: a word that differs from both copies is
                    // written twice. Only the running copy is brought up to date, while the
                    // creation copy keeps its first values.
                    if (std::memcmp(now, o.running.data() + at + w, std::size_t(len)) != 0) {
                        out.insert(out.end(), now, now + len);
                        std::memcpy(o.running.data() + at + w, now, std::size_t(len));
                    }
                    if (n < 4)
                        break;
                }
                at += n;
            }
            out.insert(out.end(), o.effects.begin(), o.effects.end());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["objects_per_second"] =
        benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCompareAndCopy);

} // namespace

BENCHMARK_MAIN();
