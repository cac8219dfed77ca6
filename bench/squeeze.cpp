// Squeeze codec speed and ratio beside zlib (levels 1 and 6) and LZ4 on the
// same generated inputs in the same run. Each input is a list of blocks coded
// in order through one state per direction (for zlib a sync-flushed stream,
// for LZ4 its streaming mode), as a link codes its messages.
//
// Counters: bytes_per_second is raw bytes per second; ratio is coded size
// over raw size.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/lz_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// total must equal the summed block sizes: the decoders size their output by it, and Finish
// derives speed and ratio from it. At least one block is needed, since round-trip checks read
// blocks[0].
struct Input {
    std::string name;
    std::vector<Bytes> blocks;
    std::size_t total = 0;
};

// Linear congruential step modulo 2^32. The lowest bits of such a generator repeat soonest, so the
// low 8 are dropped and 24 bits are returned. Each input starts from its own fixed seed, which
// makes the data the same in every run.
std::uint32_t Next(std::uint32_t& x) {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
}

Input TextLike() {
    // "the" is listed twice among the 30 entries, so it is drawn twice as often as any other word.
    static const char* words[] = {
        "the",     "party", "enters", "the",  "old",     "keep",    "and",   "finds", "a",        "chest",
        "guarded", "by",    "two",    "orcs", "warrior", "attacks", "mage",  "casts", "fireball", "on",
        "enemy",   "gold",  "found",  "you",  "gain",    "level",   "quest", "north", "gate",     "of",
    };
    std::uint32_t x = 1;
    Bytes text;
    while (text.size() < (1u << 20)) {
        const char* w = words[Next(x) % std::size(words)];
        text.insert(text.end(), w, w + std::strlen(w));
        // One word in twenty ends a line and one in twenty is followed by a number: "orcs" becomes
        // "orcs.\n " for 0, something like "orcs 417 " for 1, and "orcs " otherwise.
        std::uint32_t r = Next(x) % 20;
        if (r == 0) {
            text.push_back('.');
            text.push_back('\n');
        } else if (r == 1) {
            char number[16];
            int len = std::snprintf(number, sizeof number, " %u", Next(x) % 1000);
            text.insert(text.end(), number, number + len);
        }
        text.push_back(' ');
    }
    // The loop stops only after passing 1 MiB, so the surplus is cut off, possibly in the middle
    // of a word.
    text.resize(1u << 20);
    Input in{"text", {text}, text.size()};
    return in;
}

// Unit updates as a server sends them: a type byte, a key, slowly moving
// coordinates and a few state fields, 20 to 120 bytes each.
Input GameMessages() {
    std::uint32_t x = 2;
    Input in{"messages", {}, 0};
    // Positions outlive the single message, so a unit that comes up again has coordinates close to
    // its earlier ones. That gives a coder with history something to match across blocks.
    std::int32_t pos[64][3] = {};
    for (int i = 0; i < 8000; ++i) {
        CByteBuffer m;
        // One to six units of 17 bytes follow a 5-byte head, so a message without the string takes
        // 22 to 107 bytes.
        int unitCount = 1 + static_cast<int>(Next(x) % 6);
        m.WriteUInt8(static_cast<std::uint8_t>(0x20 + Next(x) % 4));
        m.WriteUInt32(static_cast<std::uint32_t>(i));
        for (int u = 0; u < unitCount; ++u) {
            int key = static_cast<int>(Next(x) % 64);
            // A step is -2 to 2, and coordinates are written times 16, so a field moves by at most
            // 32 per update. A key may be drawn twice in one message; the second entry then
            // carries the further moved position.
            pos[key][0] += static_cast<std::int32_t>(Next(x) % 5) - 2;
            pos[key][1] += static_cast<std::int32_t>(Next(x) % 5) - 2;
            m.WriteUInt16(static_cast<std::uint16_t>(key + 1));
            m.WriteInt32(pos[key][0] * 16);
            m.WriteInt32(pos[key][1] * 16);
            m.WriteInt32(pos[key][2]);
            m.WriteUInt8(static_cast<std::uint8_t>(Next(x) % 3));
            m.WriteUInt16(100);
        }
        if (Next(x) % 10 == 0)
            m.WriteString(std::string("unit attacks target"));
        m.UpdateEnd();
        in.blocks.emplace_back(m.GetData(), m.GetData() + m.GetDataEnd());
        in.total += in.blocks.back().size();
    }
    return in;
}

// One block of 1 MiB, each byte being bits 8 to 15 of the generator state.
Input Incompressible() {
    std::uint32_t x = 3;
    Bytes bytes(1u << 20);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(Next(x));
    return Input{"random", {bytes}, bytes.size()};
}

// Built once and kept until the program ends. RegisterAll hands out pointers to these elements, so
// the vector must not change after that.
const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {TextLike(), GameMessages(), Incompressible()};
    return inputs;
}

// coded is the size of a single pass over the input, not a sum over iterations; only the byte
// count is multiplied by the iterations. A ratio below 1 means the data shrank.
void Finish(benchmark::State& state, const Input& in, std::size_t coded) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.total));
    state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(in.total);
}

// --- squeeze ---

Bytes SqueezeAll(const Input& in) {
    // One codec takes all blocks in order and appends them to one buffer with no sizes kept beside
    // it. SqueezeDecompress gets them back by calling Decompress once per block, in the same
    // order.
    CLzCodec codec;
    CByteBuffer out;
    for (const Bytes& b : in.blocks) {
        CByteView view(b.data(), static_cast<std::int64_t>(b.size()));
        codec.Compress(view, out);
    }
    return Bytes(out.GetData(), out.GetData() + out.GetDataEnd());
}

void SqueezeCompress(benchmark::State& state, const Input& in) {
    CLzCodec codec;
    CByteBuffer out;
    for (auto _ : state) {
        // Every pass starts from a reset codec and writes over the same buffer from position 0, so
        // passes do equal work and the buffer is reused.
        codec.Reset();
        out.Seek(0);
        for (const Bytes& b : in.blocks) {
            CByteView view(b.data(), static_cast<std::int64_t>(b.size()));
            codec.Compress(view, out);
        }
        benchmark::DoNotOptimize(out.GetData());
    }
    // After the rewinds the position marks where the last pass stopped, which is the coded size of
    // one pass.
    Finish(state, in, static_cast<std::size_t>(out.GetPosition()));
}

void SqueezeDecompress(benchmark::State& state, const Input& in) {
    const Bytes coded = SqueezeAll(in);
    CLzCodec codec;
    CByteBuffer out;
    for (auto _ : state) {
        // The coded data came from a fresh codec, so the decoder has to start each pass without
        // history too.
        codec.Reset();
        out.Seek(0);
        // Made once per pass and outside the block loop, since each Decompress call goes on from
        // where the previous one left the view.
        CByteView wire(coded.data(), static_cast<std::int64_t>(coded.size()));
        // The 2 MiB passed here is twice the largest block of the inputs.
        for (std::size_t i = 0; i < in.blocks.size(); ++i)
            if (!codec.Decompress(wire, out, 1u << 21))
                state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.GetData());
    }
    // Checked outside the timing: the total length, then the bytes of the first block, which for
    // the text and random inputs is the whole data.
    if (out.GetPosition() != static_cast<std::int64_t>(in.total) ||
        std::memcmp(out.GetData(), in.blocks[0].data(), in.blocks[0].size()) != 0)
        state.SkipWithError("round trip differs");
    Finish(state, in, coded.size());
}

// --- zlib ---

std::vector<Bytes> DeflateAll(const Input& in, int level) {
    // Zeroed fields make zlib use its default allocator. The one stream serves all blocks, so
    // later blocks can refer back to earlier ones within its window.
    z_stream z{};
    deflateInit(&z, level);
    std::vector<Bytes> out;
    for (const Bytes& b : in.blocks) {
        Bytes chunk(deflateBound(&z, b.size()) + 16);
        // next_in may be declared without const; deflate only reads from it.
        z.next_in = const_cast<Bytef*>(b.data());
        z.avail_in = static_cast<uInt>(b.size());
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        // A sync flush pushes out everything pending and ends on a byte boundary, so a receiver
        // can decode each chunk as it arrives, while the window is kept for the next block.
        deflate(&z, Z_SYNC_FLUSH);
        // avail_out is the unused room: a 100-byte chunk with 30 left keeps 70.
        chunk.resize(chunk.size() - z.avail_out);
        out.push_back(std::move(chunk));
    }
    deflateEnd(&z);
    return out;
}

std::size_t SizeOf(const std::vector<Bytes>& chunks) {
    std::size_t n = 0;
    for (const Bytes& c : chunks)
        n += c.size();
    return n;
}

void ZlibCompress(benchmark::State& state, const Input& in, int level) {
    std::size_t coded = 0;
    for (auto _ : state) {
        // Setting up the zlib stream and allocating the chunks happen inside the timed loop,
        // unlike in SqueezeCompress, which keeps its codec and buffer.
        std::vector<Bytes> out = DeflateAll(in, level);
        coded = SizeOf(out);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, in, coded);
}

void ZlibInflate(benchmark::State& state, const Input& in, int level) {
    const std::vector<Bytes> coded = DeflateAll(in, level);
    Bytes out(in.total);
    for (auto _ : state) {
        z_stream z{};
        inflateInit(&z);
        // Set once per pass; inflate advances next_out itself, so the blocks land one after
        // another in out. Only the input fields are renewed for each chunk.
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        for (const Bytes& c : coded) {
            z.next_in = const_cast<Bytef*>(c.data());
            z.avail_in = static_cast<uInt>(c.size());
            // Negative codes are errors. The stream was never finished with Z_FINISH, so no
            // end-of-stream result is expected here.
            if (inflate(&z, Z_SYNC_FLUSH) < 0)
                state.SkipWithError("inflate failed");
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    if (std::memcmp(out.data(), in.blocks[0].data(), in.blocks[0].size()) != 0)
        state.SkipWithError("round trip differs");
    Finish(state, in, SizeOf(coded));
}

// --- LZ4 ---

std::vector<Bytes> Lz4All(const Input& in, const Bytes& flat) {
    // flat must be the blocks of in joined in order, as Flatten makes it. The stream refers to
    // earlier input by address, so that memory has to stay valid and unchanged until the last
    // block is done.
    LZ4_stream_t* s = LZ4_createStream();
    std::vector<Bytes> out;
    std::size_t at = 0;
    for (const Bytes& b : in.blocks) {
        Bytes chunk(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(b.size()))));
        // Earlier blocks must stay in place: compress from the flat copy.
        int n = LZ4_compress_fast_continue(s, reinterpret_cast<const char*>(flat.data() + at),
                                           reinterpret_cast<char*>(chunk.data()), static_cast<int>(b.size()),
                                           static_cast<int>(chunk.size()), 1);
        // The chunk had LZ4_compressBound bytes, enough for the worst case, and n is what was
        // used.
        chunk.resize(static_cast<std::size_t>(n));
        out.push_back(std::move(chunk));
        // Moves by the raw size, not the compressed one, because at indexes flat.
        at += b.size();
    }
    LZ4_freeStream(s);
    return out;
}

Bytes Flatten(const Input& in) {
    Bytes flat;
    for (const Bytes& b : in.blocks)
        flat.insert(flat.end(), b.begin(), b.end());
    return flat;
}

void Lz4Compress(benchmark::State& state, const Input& in) {
    // Joined before the loop, so the copying is not measured.
    const Bytes flat = Flatten(in);
    std::size_t coded = 0;
    for (auto _ : state) {
        std::vector<Bytes> out = Lz4All(in, flat);
        coded = SizeOf(out);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, in, coded);
}

void Lz4Decompress(benchmark::State& state, const Input& in) {
    const Bytes flat = Flatten(in);
    const std::vector<Bytes> coded = Lz4All(in, flat);
    // One contiguous buffer, because the streaming decoder looks back into its earlier output,
    // which must still be in place when the next block is decoded.
    Bytes out(in.total);
    for (auto _ : state) {
        LZ4_streamDecode_t d{};
        // Starts a new stream without a dictionary on each pass; otherwise the decoder would carry
        // on from the end of the previous one.
        LZ4_setStreamDecode(&d, nullptr, 0);
        std::size_t at = 0;
        for (std::size_t i = 0; i < coded.size(); ++i) {
            // The capacity given is what remains of out, so a bad chunk yields a negative result
            // and not a write past the end.
            int n = LZ4_decompress_safe_continue(
                &d, reinterpret_cast<const char*>(coded[i].data()), reinterpret_cast<char*>(out.data() + at),
                static_cast<int>(coded[i].size()), static_cast<int>(out.size() - at));
            if (n < 0)
                state.SkipWithError("LZ4 decode failed");
            // Advances by the known raw size, which equals n when the block decodes correctly.
            at += in.blocks[i].size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != flat)
        state.SkipWithError("round trip differs");
    Finish(state, in, SizeOf(coded));
}

void RegisterAll() {
    for (const Input& in : Inputs()) {
        // The lambdas run after this function has returned, so they capture a pointer to the
        // static vector's element and not the loop's reference. Names have the form
        // direction/codec/input, such as "compress/lz4/text", so a filter can pick out any of the
        // three.
        const Input* p = &in;
        benchmark::RegisterBenchmark(("compress/squeeze/" + in.name).c_str(),
                                     [p](benchmark::State& s) { SqueezeCompress(s, *p); });
        benchmark::RegisterBenchmark(("compress/zlib1/" + in.name).c_str(),
                                     [p](benchmark::State& s) { ZlibCompress(s, *p, 1); });
        benchmark::RegisterBenchmark(("compress/zlib6/" + in.name).c_str(),
                                     [p](benchmark::State& s) { ZlibCompress(s, *p, 6); });
        benchmark::RegisterBenchmark(("compress/lz4/" + in.name).c_str(),
                                     [p](benchmark::State& s) { Lz4Compress(s, *p); });
        benchmark::RegisterBenchmark(("decompress/squeeze/" + in.name).c_str(),
                                     [p](benchmark::State& s) { SqueezeDecompress(s, *p); });
        benchmark::RegisterBenchmark(("decompress/zlib1/" + in.name).c_str(),
                                     [p](benchmark::State& s) { ZlibInflate(s, *p, 1); });
        benchmark::RegisterBenchmark(("decompress/zlib6/" + in.name).c_str(),
                                     [p](benchmark::State& s) { ZlibInflate(s, *p, 6); });
        benchmark::RegisterBenchmark(("decompress/lz4/" + in.name).c_str(),
                                     [p](benchmark::State& s) { Lz4Decompress(s, *p); });
    }
}

} // namespace

// Written out in place of BENCHMARK_MAIN because the benchmarks are registered at run time: this
// must happen before RunSpecifiedBenchmarks, which runs only what is registered by then.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
