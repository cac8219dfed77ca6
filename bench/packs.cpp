// Lookups in a resource pack of 10,000 entries and in a registry file, each
// beside a std::unordered_map lookup of the same names in the same run (by
// string_view: the reference allocates nothing per lookup).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "foundation/file_registry.h"
#include "foundation/resource_pack.h"
#include "writers/reg_writer.h"
#include "writers/res_writer.h"

namespace {

constexpr int kEntries = 10000;

// Hash and equality that take a string_view as well as a string, so that the
// reference looks a name up without building a std::string (names here are
// longer than the short-string buffer: one allocation per lookup otherwise).
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <class T> using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

struct PackFixture {
    std::string path;
    std::vector<std::string> names;
    NameMap<std::pair<const void*, int>> reference;
    CMappedResource filePack;
    CMappedResourceFile mappedPack;

    PackFixture() {
        path =
            (std::filesystem::temp_directory_path() / ("bench_packs." + std::to_string(::getpid()) + ".res"))
                .string();
        reswriter::ResPackWriter writer;
        for (int i = 0; i < kEntries; ++i) {
            names.push_back("textures\\tex_" + std::to_string(i) + ".mmp");
            writer.Add(names.back(), std::string(std::size_t(16 + i % 64), 'x'));
        }
        writer.WriteFile(path);
        filePack.OpenResource(path.c_str(), 0);
        mappedPack.OpenResource(path.c_str(), 0);
        // Every entry handed out once, so that the file pack's lookups hit its cache.
        for (const std::string& name : names) {
            int size = 0;
            const void* data = filePack.OpenFile(name.c_str(), &size);
            reference.emplace(name, std::make_pair(data, size));
        }
    }
    ~PackFixture() { std::filesystem::remove(path); }
};

PackFixture& Pack() {
    static PackFixture fixture;
    return fixture;
}

void BM_FilePackOpenFile(benchmark::State& state) {
    PackFixture& f = Pack();
    std::size_t i = 0;
    for (auto _ : state) {
        int size = 0;
        void* data = f.filePack.OpenFile(f.names[i].c_str(), &size);
        benchmark::DoNotOptimize(data);
        f.filePack.CloseFile(data);
        i = (i + 7919) % f.names.size();
    }
}
BENCHMARK(BM_FilePackOpenFile);

void BM_MappedPackOpenFile(benchmark::State& state) {
    PackFixture& f = Pack();
    std::size_t i = 0;
    for (auto _ : state) {
        int size = 0;
        benchmark::DoNotOptimize(f.mappedPack.OpenFile(f.names[i].c_str(), &size));
        i = (i + 7919) % f.names.size();
    }
}
BENCHMARK(BM_MappedPackOpenFile);

void BM_ReferenceUnorderedMapPack(benchmark::State& state) {
    PackFixture& f = Pack();
    std::size_t i = 0;
    for (auto _ : state) {
        // The pack takes C strings, so the reference starts from one too.
        auto it = f.reference.find(std::string_view(f.names[i].c_str()));
        benchmark::DoNotOptimize(it);
        i = (i + 7919) % f.names.size();
    }
}
BENCHMARK(BM_ReferenceUnorderedMapPack);

struct RegFixture {
    std::vector<std::uint8_t> image;
    std::vector<std::pair<std::string, std::string>> names;
    NameMap<NameMap<int>> reference;
    CFileRegistry reg;

    RegFixture() {
        regwriter::RegFileWriter writer;
        for (int k = 0; k < 100; ++k)
            for (int v = 0; v < 100; ++v) {
                std::string key = "Section" + std::to_string(k), value = "Value" + std::to_string(v);
                writer.AddInt(key, value, k * 1000 + v);
                names.emplace_back(key, value);
                reference[key][value] = k * 1000 + v;
            }
        image = writer.Build();
        reg.IsValidBuffer(image.data(), image.size());
    }
};

RegFixture& Reg() {
    static RegFixture fixture;
    return fixture;
}

void BM_RegistryGetInt(benchmark::State& state) {
    RegFixture& f = Reg();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.reg.GetInt(f.names[i].first.c_str(), f.names[i].second.c_str(), 0));
        i = (i + 7919) % f.names.size();
    }
}
BENCHMARK(BM_RegistryGetInt);

void BM_RegistryGetFloatFromInt(benchmark::State& state) {
    RegFixture& f = Reg();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.reg.GetFloat(f.names[i].first.c_str(), f.names[i].second.c_str(), 0.0f));
        i = (i + 7919) % f.names.size();
    }
}
BENCHMARK(BM_RegistryGetFloatFromInt);

void BM_ReferenceUnorderedMapRegistry(benchmark::State& state) {
    RegFixture& f = Reg();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& values = f.reference.find(std::string_view(f.names[i].first.c_str()))->second;
        benchmark::DoNotOptimize(values.find(std::string_view(f.names[i].second.c_str()))->second);
        i = (i + 7919) % f.names.size();
    }
}
BENCHMARK(BM_ReferenceUnorderedMapRegistry);

} // namespace

BENCHMARK_MAIN();
