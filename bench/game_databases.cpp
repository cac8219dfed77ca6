// Game data speed beside plain references on the same data in the same run:
// hash table lookups and walks beside std::unordered_map and std::map, reading
// the sample items and spells tables beside copying their bytes, and building
// spells from descriptors beside composing the same spell directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/hash_table.h"
#include "gamedata/items_database.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "writers/sample_game_data.h"

namespace {

// Gives the same 1000 distinct names on each call, so both lookup benchmarks use equal keys. 10007
// is prime and i stays below it, so no two numbers collide; i = 2 gives 15838 % 10007 = 5831,
// hence "prototype 5831". The largest product, 999 * 7919, still fits an int.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("prototype " + std::to_string(i * 7919 % 10007));
    return names;
}

void BM_HashTableFind(benchmark::State& state) {
    const auto names = Names();
    CHashTable<std::string, int> table(256);
    for (std::size_t i = 0; i < names.size(); ++i)
        table.Set(names[i], int(i));
    // Lookups go through the stored names in insertion order and wrap after the last, so each one
    // asks for a key that was set; misses are not measured.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_HashTableFind);

void BM_Reference_UnorderedMapFind(benchmark::State& state) {
    const auto names = Names();
    std::unordered_map<std::string, int> table;
    for (std::size_t i = 0; i < names.size(); ++i)
        table[names[i]] = int(i);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_Reference_UnorderedMapFind);

void BM_HashTableWalk(benchmark::State& state) {
    CHashTable<std::uint32_t, int> table(256);
    // The multiplier is odd, so multiplication modulo 2^32 maps different k to different keys: k =
    // 2 wraps to 1013904226. The 10000 keys are therefore distinct, which the item count below
    // relies on.
    for (std::uint32_t k = 0; k < 10000; ++k)
        table.Set(k * 2654435761u, 1);
    for (auto _ : state) {
        HashTableIterator<std::uint32_t, int> it;
        int sum = 0;
        // The walk ends on a null pointer, not on a zero value.
        for (int* v = it.First(table); v; v = it.Next())
            sum += *v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_HashTableWalk);

// Uses the same keys and values as the hash table walk, but visits them in ascending key order.
void BM_Reference_MapWalk(benchmark::State& state) {
    std::map<std::uint32_t, int> table;
    for (std::uint32_t k = 0; k < 10000; ++k)
        table[k * 2654435761u] = 1;
    for (auto _ : state) {
        int sum = 0;
        for (const auto& [k, v] : table)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Reference_MapWalk);

void BM_ReadItemsTables(benchmark::State& state) {
    const auto image = gamedatawriter::SampleItemsDatabase(false);
    for (auto _ : state) {
        // A new database for each iteration keeps earlier contents out of the read; its
        // construction and destruction are timed too.
        ItemsDatabase db;
        benchmark::DoNotOptimize(db.ReadImage(image.data(), image.size()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(BM_ReadItemsTables);

void BM_ReadSpellsTables(benchmark::State& state) {
    const auto image = gamedatawriter::SampleSpellsDatabase(false);
    for (auto _ : state) {
        SpellsDatabase db;
        benchmark::DoNotOptimize(db.ReadImage(image.data(), image.size()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(BM_ReadSpellsTables);

// Copies the items image only, so compare it with the spells reader by bytes per second, not by
// time per iteration.
void BM_Reference_CopyTableBytes(benchmark::State& state) {
    const auto image = gamedatawriter::SampleItemsDatabase(false);
    // Allocated before the loop, so only the copy is timed.
    std::vector<std::uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(BM_Reference_CopyTableBytes);

// Fills the database behind GetSpellsDatabase() when constructed. Each user holds it as a
// function-local static, so the load happens once per benchmark function, before its timed loop,
// however often the library calls that function.
struct SpellsLoaded {
    SpellsLoaded() {
        const auto image = gamedatawriter::SampleSpellsDatabase(false);
        GetSpellsDatabase().ReadImage(image.data(), image.size());
    }
};

void BM_CreateSpellFromDescriptor(benchmark::State& state) {
    static SpellsLoaded loaded;
    CSpellManager manager;
    manager.Init();
    for (auto _ : state) {
        CSpell* spell = manager.CreateSpell("fb{ ra ; aa ; ea }");
        benchmark::DoNotOptimize(spell);
        // The reference is taken and given back within the iteration, so the loop holds on to no
        // spell.
        spell->AddRef();
        spell->Release();
    }
    manager.Done();
}
BENCHMARK(BM_CreateSpellFromDescriptor);

// Makes the spell from the descriptor above, prototype "fb" with runes "ra", "aa" and "ea",
// without any descriptor text. The prototype and rune lookups stay inside the timing.
void BM_Reference_ComposeDirectly(benchmark::State& state) {
    static SpellsLoaded loaded;
    const SpellsDatabase& db = GetSpellsDatabase();
    CSpellContainer container;
    for (auto _ : state) {
        // The container is reused, so each pass starts it again before adding the three runes.
        container.Init();
        container.SetPrototype(db.FindSpellPrototype("fb"));
        for (const char* code : {"ra", "aa", "ea"})
            container.AddRune(db.FindSpellRune(code));
        container.Compose();
        benchmark::DoNotOptimize(container.GetSpell().manaCost);
    }
}
BENCHMARK(BM_Reference_ComposeDirectly);

} // namespace

BENCHMARK_MAIN();
