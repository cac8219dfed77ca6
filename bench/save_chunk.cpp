// Save chunk writing and reading beside zlib (level 1, with its crc32 as the
// check value) on the same generated zone-state payload in the same run.
//
// Counters: bytes_per_second is payload bytes per second; ratio is the file's
// size over the payload's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Object records as a zone state holds them: keys, kinds, positions and
// small counters, many of them alike.
const Bytes& ZoneState() {
    // Built once, on the first call, which each benchmark makes before its timed loop, so
    // generating the payload is not measured. A record is five 4-byte words and one byte, 21 bytes
    // in all. The size test comes before each record, so the last one runs past 1 MiB: 49,933
    // records, 1,048,593 bytes.
    static const Bytes payload = [] {
        Bytes out;
        std::uint32_t x = 7;
        // Emits the low byte first, so the payload is the same on any host byte order.
        auto put = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (std::uint32_t key = 1; out.size() < (1u << 20); ++key) {
            x = x * 1664525u + 1013904223u;
            put(key);
            put(50 + (x >> 28) % 3);
            // At most 0xFFFF is added, so no carry reaches the upper half: the top two bytes
            // repeat in every record while the low two vary.
            put(0x43000000u + ((x >> 8) & 0xFFFF));
            put(0x42000000u + ((x >> 4) & 0xFFFF));
            // Three of the four remainders store zero, which leaves runs of equal bytes for the
            // coders to find.
            put((x >> 24) % 4 == 0 ? x : 0);
            out.push_back(static_cast<std::uint8_t>(x >> 29));
        }
        return out;
    }();
    return payload;
}

// Rewinds after writing, so that a reader starts at the first payload byte and not at the end.
void Fill(CMemoryStream& stream, const Bytes& bytes) {
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
}

void BM_WriteSaveChunk(benchmark::State& state) {
    CMemoryStream payload;
    Fill(payload, ZoneState());
    std::int64_t fileSize = 0;
    for (auto _ : state) {
        // A new stream for each pass, so setting up the output is part of the measured time.
        CMemoryStream file;
        if (!WriteSaveChunk(file, kZoneSaveTag, kSaveChunkVersion, payload))
            state.SkipWithError("write failed");
        fileSize = file.GetSize();
        benchmark::DoNotOptimize(file.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ZoneState().size()));
    state.counters["ratio"] = static_cast<double>(fileSize) / static_cast<double>(ZoneState().size());
}

void BM_ReadSaveChunk(benchmark::State& state) {
    CMemoryStream payload;
    Fill(payload, ZoneState());
    CMemoryStream file;
    WriteSaveChunk(file, kZoneSaveTag, kSaveChunkVersion, payload);
    for (auto _ : state) {
        // The previous pass has read the chunk, so the stream goes back to its start before each
        // read.
        file.Seek(0);
        CMemoryStream back;
        if (!ReadSaveChunk(back, kZoneSaveTag, kSaveChunkVersion, kOldestSaveChunkVersion, file))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ZoneState().size()));
}

void BM_ZlibWrite(benchmark::State& state) {
    const Bytes& in = ZoneState();
    Bytes out(compressBound(in.size()));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 takes the buffer's capacity in size and overwrites it with the compressed
        // length, so the capacity must be put back before every call.
        size = out.size();
        compress2(out.data(), &size, in.data(), in.size(), 1);
        benchmark::DoNotOptimize(crc32(0, in.data(), static_cast<uInt>(in.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
    state.counters["ratio"] = static_cast<double>(size + 12) / static_cast<double>(in.size());
}

void BM_ZlibRead(benchmark::State& state) {
    const Bytes& in = ZoneState();
    Bytes packed(compressBound(in.size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, in.data(), in.size(), 1);
    Bytes out(in.size());
    for (auto _ : state) {
        // Also in and out: capacity before uncompress, decoded length after it, which then bounds
        // the crc32.
        uLongf size = out.size();
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(crc32(0, out.data(), static_cast<uInt>(size)));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

BENCHMARK(BM_WriteSaveChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSaveChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
