// Pixel throughput of the graphics processor: 32-to-16-bit conversion and DXT
// level decoding, each in MB/s of source bytes, beside a memcpy of the same
// bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/graphics_processor.h"

namespace {

// Source data is generated once per kind from fixed seeds and kept in function statics, so a
// conversion or decode and its memcpy reference read identical bytes. Each benchmark fetches its
// source and sizes its output before the timed loop, leaving only the call itself and the
// optimisation barriers to be measured.
constexpr int kSide = 512; // a large texture level

const std::vector<std::uint32_t>& Pixels() {
    static const std::vector<std::uint32_t> pixels = [] {
        std::vector<std::uint32_t> p(kSide * kSide);
        std::mt19937 random(11);
        for (std::uint32_t& v : p)
            v = random();
        return p;
    }();
    return pixels;
}

// Random blocks with both orders of end points, so both DXT1 modes occur.
const std::vector<std::uint8_t>& Blocks(int mode) {
    static std::vector<std::uint8_t> blocks[2];
    // Relies on the order of the mode constants: those from kUnpackDxt2To4444 up share the second
    // buffer. The first caller fixes a buffer's size, so modes sharing one must need equally many
    // bytes per level.
    std::vector<std::uint8_t>& b = blocks[mode >= kUnpackDxt2To4444 ? 1 : 0];
    if (b.empty()) {
        b.resize(DxtLevelBytes(mode, kSide, kSide));
        std::mt19937 random(13);
        for (std::uint8_t& v : b)
            v = static_cast<std::uint8_t>(random());
    }
    return b;
}

void BM_Convert(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const auto& src = Pixels();
    std::vector<std::uint16_t> dst(src.size());
    IGraphicsProcessor* gp = GetGraphicsProcessor();
    for (auto _ : state) {
        gp->ConvertPixels(dst.data(), src.data(), mode, static_cast<int>(src.size()));
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler assume the output is read; otherwise repeated identical writes could
        // be dropped.
        benchmark::ClobberMemory();
    }
    // Counts the 32-bit source, 512 * 512 * 4 = 1,048,576 bytes per iteration, not the 16-bit
    // output, so the rate compares directly with the memcpy.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.size() * 4);
}
BENCHMARK(BM_Convert)->Arg(kConvert565)->Arg(kConvert1555)->Arg(kConvert4444)->Arg(kConvertByMasks);

void BM_ConvertReferenceMemcpy(benchmark::State& state) {
    const auto& src = Pixels();
    std::vector<std::uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.size() * 4);
}
BENCHMARK(BM_ConvertReferenceMemcpy);

void BM_UnpackLevel(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const auto& src = Blocks(mode);
    std::vector<std::uint16_t> dst(static_cast<std::size_t>(kSide) * kSide);
    IGraphicsProcessor* gp = GetGraphicsProcessor();
    for (auto _ : state) {
        gp->UnpackLevel(dst.data(), src.data(), src.size(), mode, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Counts compressed bytes. A DXT1 block takes 8 bytes and a DXT3 block 16 for the same 16
    // pixels, so at equal MB/s DXT1 yields twice the pixels.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.size());
}
BENCHMARK(BM_UnpackLevel)->Arg(kUnpackDxt1To565)->Arg(kUnpackDxt3To4444);

void BM_UnpackReferenceMemcpy(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const auto& src = Blocks(mode);
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.size());
}
// Takes the same modes as BM_UnpackLevel, giving each decode a copy of equal size to compare with.
BENCHMARK(BM_UnpackReferenceMemcpy)->Arg(kUnpackDxt1To565)->Arg(kUnpackDxt3To4444);

} // namespace

BENCHMARK_MAIN();
