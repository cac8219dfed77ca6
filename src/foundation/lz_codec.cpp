#include "foundation/lz_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <endian.h>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"

namespace {

constexpr int kMask = CLzCodec::kWindowSize - 1;

// A prefix code and its value, ready for the bit writer: the code's bits in
// reading order from bit 0 up, the value's bits above them.
struct Code {
    std::uint32_t bits;
    int count;
};

Code LengthCode(int length) {
    if (length == 2)
        return {0, 2}; // 0 0
    if (length == 3)
        return {1, 4}; // 1 0 0 0
    if (length == 4)
        return {2, 2}; // 0 1
    if (length == 5)
        return {3, 4}; // 1 1 0 0
    if (length == 6)
        return {7, 4}; // 1 1 1 0
    if (length <= 10)
        return {5u | static_cast<std::uint32_t>(length - 7) << 3, 5}; // 1 0 1, v2
    if (length <= 18)
        return {9u | static_cast<std::uint32_t>(length - 11) << 4, 7}; // 1 0 0 1, v3
    if (length <= 34)
        return {15u | static_cast<std::uint32_t>(length - 19) << 5, 9}; // 1 1 1 1 0, v4
    if (length <= 98)
        return {11u | static_cast<std::uint32_t>(length - 35) << 4, 10}; // 1 1 0 1, v6
    return {31u | static_cast<std::uint32_t>(length - 99) << 5, 12};     // 1 1 1 1 1, v7
}

Code OffsetCode(int d) {
    if (d <= 1)
        return {28u | static_cast<std::uint32_t>(d) << 5, 6}; // 0 0 1 1 1, v1
    if (d <= 5)
        return {8u | static_cast<std::uint32_t>(d - 2) << 4, 6}; // 0 0 0 1, v2
    if (d <= 9)
        return {4u | static_cast<std::uint32_t>(d - 6) << 4, 6}; // 0 0 1 0, v2
    if (d <= 17)
        return {static_cast<std::uint32_t>(d - 10) << 4, 7}; // 0 0 0 0, v3
    if (d <= 33)
        return {12u | static_cast<std::uint32_t>(d - 18) << 5, 9}; // 0 0 1 1 0, v4
    if (d <= 97)
        return {2u | static_cast<std::uint32_t>(d - 34) << 3, 9}; // 0 1 0, v6
    if (d <= 353)
        return {6u | static_cast<std::uint32_t>(d - 98) << 3, 11}; // 0 1 1, v8
    if (d <= 1377)
        return {3u | static_cast<std::uint32_t>(d - 354) << 2, 12}; // 1 1, v10
    return {1u | static_cast<std::uint32_t>(d - 1378) << 2, 14};    // 1 0, v12
}

// Decoder tables: the prefix read from the low bits, its length, the base of
// the value and the count of value bits that follow.
struct Step {
    std::uint8_t prefixBits;
    std::uint8_t extraBits;
    std::uint16_t base;
};

constexpr Step LengthStep(unsigned x) {
    unsigned a = x & 1, b = (x >> 1) & 1, c = (x >> 2) & 1, d = (x >> 3) & 1, e = (x >> 4) & 1;
    if (!a)
        return b ? Step{2, 0, 4} : Step{2, 0, 2};
    if (!b) {
        if (c)
            return Step{3, 2, 7};
        return d ? Step{4, 3, 11} : Step{4, 0, 3};
    }
    if (!c)
        return d ? Step{4, 6, 35} : Step{4, 0, 5};
    if (!d)
        return Step{4, 0, 6};
    return e ? Step{5, 7, 99} : Step{5, 4, 19};
}

constexpr Step OffsetStep(unsigned x) {
    unsigned a = x & 1, b = (x >> 1) & 1, c = (x >> 2) & 1, d = (x >> 3) & 1, e = (x >> 4) & 1;
    if (a)
        return b ? Step{2, 10, 354} : Step{2, 12, 1378};
    if (b)
        return c ? Step{3, 8, 98} : Step{3, 6, 34};
    if (!c)
        return d ? Step{4, 2, 2} : Step{4, 3, 10};
    if (!d)
        return Step{4, 2, 6};
    return e ? Step{5, 1, 0} : Step{5, 4, 18};
}

template <std::size_t N, typename F> constexpr std::array<Step, N> MakeTable(F step) {
    std::array<Step, N> table{};
    for (unsigned i = 0; i < N; ++i)
        table[i] = step(i);
    return table;
}

constexpr std::array<Step, 256> kLengthSteps = MakeTable<256>(LengthStep);
constexpr std::array<Step, 32> kOffsetSteps = MakeTable<32>(OffsetStep);

// Fast loop: a whole length code with its value from one look-up of the next
// 12 bits: the bits it takes and the length.
struct LengthCodeEntry {
    std::uint8_t bits;
    std::uint8_t length;
};

constexpr std::array<LengthCodeEntry, 4096> MakeLengthCodes() {
    std::array<LengthCodeEntry, 4096> table{};
    for (unsigned i = 0; i < 4096; ++i) {
        const Step s = LengthStep(i & 0x1Fu);
        const unsigned v = (i >> s.prefixBits) & ((1u << s.extraBits) - 1u);
        table[i] = LengthCodeEntry{static_cast<std::uint8_t>(s.prefixBits + s.extraBits),
                                   static_cast<std::uint8_t>(s.base + v)};
    }
    return table;
}

constexpr std::array<LengthCodeEntry, 4096> kLengthCodes = MakeLengthCodes();

// Fast loop: a whole offset code from one look-up of the next 12 bits, as
// (d mod 1,024) << 4 | the bits it takes. The 14-bit codes (prefix 1 0) do
// not fit and are marked with 0 bits.
constexpr std::array<std::uint16_t, 4096> MakeOffsetCodes() {
    std::array<std::uint16_t, 4096> table{};
    for (unsigned i = 0; i < 4096; ++i) {
        const Step s = OffsetStep(i & 0x1Fu);
        const int count = s.prefixBits + s.extraBits;
        const unsigned v = (i >> s.prefixBits) & ((1u << s.extraBits) - 1u);
        table[i] = count > 12 ? 0 : static_cast<std::uint16_t>(((s.base + v) & kMask) << 4 | count);
    }
    return table;
}

constexpr std::array<std::uint16_t, 4096> kOffsetCodes = MakeOffsetCodes();

// The most raw bytes one input bit can stand for: a match of 226 bytes takes
// at least 19 bits (1 + 12 for the length, 6 for the offset).
constexpr std::int64_t kMaxBytesPer19Bits = 226;

// Spare bytes after a block's output: copies may write up to 8 bytes past
// what they need; later tokens overwrite them.
constexpr std::int64_t kOutputSlack = 16;

// Decoder state shared by the fast loop and the careful loop.
struct Decoder {
    const std::uint8_t* cur;
    const std::uint8_t* end;
    std::uint32_t bits;
    int held;
    std::uint8_t* out;
    std::int64_t produced;
    std::int64_t total;
    const std::uint8_t* window; // the 1,024 bytes before this block
    int base;                   // window index of the block's first byte
};

// Copies a match of `length` bytes from `distance` back (1 to 1,024).
inline void CopyMatch(Decoder& d, std::int64_t length, std::int64_t distance) {
    std::uint8_t* dst = d.out + d.produced;
    std::int64_t from = d.produced - distance;
    d.produced += length;
    if (from < 0) {
        // Bytes from before this block come from the window, which may wrap.
        const std::int64_t count = std::min(length, -from);
        const int index = static_cast<int>((d.base + from) & kMask);
        if (index + count <= CLzCodec::kWindowSize) {
            // 8-byte steps may read past the window's first half (the
            // encoder's mirror) and write into the output's slack.
            for (std::int64_t j = 0; j < count; j += 8)
                std::memcpy(dst + j, d.window + index + j, 8);
        } else {
            for (std::int64_t j = 0; j < count; ++j)
                dst[j] = d.window[(index + j) & kMask];
        }
        dst += count;
        from += count;
        length -= count;
        if (length == 0)
            return;
    }
    const std::uint8_t* src = d.out + from;
    if (distance >= 8) {
        // Each 8-byte step reads only bytes already written.
        for (std::int64_t j = 0; j < length; j += 8)
            std::memcpy(dst + j, src + j, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, static_cast<std::size_t>(length));
    } else {
        for (std::int64_t j = 0; j < length; ++j)
            dst[j] = src[j];
    }
}

// Decodes tokens until the block is complete. The fast loop runs while a
// whole token's bytes (at most 1 + 4 bit bytes or 8 literals) are surely
// there and stops early; the careful loop checks every byte and returns false
// when the input runs out.
template <bool kFast> bool DecodeTokens(Decoder& d) {
    const std::uint8_t* cur = d.cur;
    const std::uint8_t* const end = d.end;
    std::uint64_t bits = d.bits;
    int held = d.held;
    bool ok = true;

    // Takes bytes until k bits are held. Within a match token the following
    // bit bytes lie one after another, and the token still has at least k
    // bits to come, so these are never literal bytes.
    auto need = [&](int k) {
        while (held < k) {
            if (cur == end)
                return false;
            bits |= static_cast<std::uint64_t>(*cur++) << held;
            held += 8;
        }
        return true;
    };

    while (d.produced < d.total) {
        if (kFast && end - cur < 16)
            break;
        if (held == 0) {
            if (kFast) {
                // Incompressible data: a zero bit byte and its eight literals.
                while (end - cur >= 16 && *cur == 0 && d.total - d.produced >= 8) {
                    std::memcpy(d.out + d.produced, cur + 1, 8);
                    d.produced += 8;
                    cur += 9;
                }
                if (end - cur < 16 || d.produced == d.total)
                    break;
            } else if (cur == end) {
                ok = false;
                break;
            }
            bits = *cur++;
            held = 8;
        }
        if (kFast) {
            // A run of zero bits is a run of literals: copy them together.
            int run = __builtin_ctzll(bits | (std::uint64_t{1} << held));
            if (run > 0) {
                std::int64_t count = std::min<std::int64_t>(run, d.total - d.produced);
                std::memcpy(d.out + d.produced, cur, 8);
                d.produced += count;
                cur += count;
                bits >>= count;
                held -= static_cast<int>(count);
                // A held one bit after the run starts a match: decode it now
                // (the 16 bytes checked cover the bit byte, 8 literals and
                // the match's 4 bytes).
                if (held == 0 || d.produced == d.total)
                    continue;
            }
        }
        const std::uint64_t isMatch = bits & 1u;
        bits >>= 1;
        --held;
        if (!isMatch) {
            if (cur == end) {
                ok = false;
                break;
            }
            d.out[d.produced++] = *cur++;
            continue;
        }
        if (kFast) {
            // The rest of the token is at most 26 bits: take four bytes at
            // once and give back afterwards the whole bytes it did not use.
            std::uint32_t next;
            std::memcpy(&next, cur, 4);
            bits |= static_cast<std::uint64_t>(le32toh(next)) << held;
            cur += 4;
            held += 32;
        } else if (!need(8)) {
            ok = false;
            break;
        }
        std::int64_t length;
        if (kFast) {
            const LengthCodeEntry lc = kLengthCodes[bits & 0xFFF];
            length = lc.length;
            bits >>= lc.bits;
            held -= lc.bits;
        } else {
            const Step ls = kLengthSteps[bits & 0xFF];
            bits >>= ls.prefixBits;
            held -= ls.prefixBits;
            if (!need(ls.extraBits)) {
                ok = false;
                break;
            }
            length = ls.base + static_cast<std::int64_t>(bits & ((1u << ls.extraBits) - 1u));
            bits >>= ls.extraBits;
            held -= ls.extraBits;
        }
        int offset;
        if (kFast) {
            const unsigned oc = kOffsetCodes[bits & 0xFFF];
            int count = static_cast<int>(oc & 15u);
            offset = static_cast<int>(oc >> 4);
            if (__builtin_expect(count == 0, 0)) {
                offset = 1378 + static_cast<int>((bits >> 2) & 0xFFFu);
                count = 14;
            }
            bits >>= count;
            held -= count;
            cur -= held >> 3;
            held &= 7;
            bits &= (std::uint64_t{1} << held) - 1u;
        } else {
            if (!need(5)) {
                ok = false;
                break;
            }
            const Step os = kOffsetSteps[bits & 0x1F];
            bits >>= os.prefixBits;
            held -= os.prefixBits;
            if (!need(os.extraBits)) {
                ok = false;
                break;
            }
            offset = os.base + static_cast<int>(bits & ((1u << os.extraBits) - 1u));
            bits >>= os.extraBits;
            held -= os.extraBits;
        }
        // The window holds 1,024 bytes, so farther offsets wrap onto it.
        const std::int64_t distance = (offset & kMask) + 1;
        CopyMatch(d, std::min(length, d.total - d.produced), distance);
    }
    d.cur = cur;
    d.bits = static_cast<std::uint32_t>(bits);
    d.held = held;
    return ok;
}

} // namespace

CLzCodec::CLzCodec() {
    Reset();
}

void CLzCodec::Reset() {
    // The whole state is cleared (not just the entries the encoder reads
    // first), so a reused codec behaves exactly like a new one.
    std::memset(window_, 0, sizeof window_);
    std::fill(std::begin(chainLinks_), std::end(chainLinks_), kWindowSize);
    std::fill(std::begin(hashHeads_), std::end(hashHeads_), 0);
    writer_ = CBitStream();
    previousByte_ = 0;
    matchStart_ = -1;
    matchLength_ = 0;
    position_ = 0;
    broken_ = false;
}

void CLzCodec::WriteLiteral(std::uint8_t b) {
    writer_.WriteBits(0, 1);
    writer_.WriteBytes(&b, 1);
}

void CLzCodec::WriteMatch(int first, int start, int length) {
    Code len = LengthCode(length);
    writer_.WriteBits(1u | len.bits << 1, len.count + 1);
    Code off = OffsetCode((first - start - 1) & kMask);
    writer_.WriteBits(off.bits, off.count);
    matchStart_ = -1;
}

void CLzCodec::Compress(CByteStream& input, CByteBuffer& output) {
    if (&input == &output)
        ReportError("CLzCodec::Compress().\nInput and output are the same stream.\n");
    input.Seek(0);
    input.UpdateEnd();
    std::int64_t n = input.GetDataEnd();
    // 2n + 10 bytes of room must stay within the stream's int counts.
    if (n < 0 || n > 0x3FFFFFF0)
        ReportError("CLzCodec::Compress().\nBlock too large.\n");
    CBitStream reader;
    reader.BeginRead(input, n);
    const std::uint8_t* src = reader.ReadSpan(n);
    if (!src)
        ReportError("CLzCodec::Compress().\nInput data not readable.\n");
    reader.EndRead();

    writer_.BeginWrite(output, 2 * n + 10);
    std::uint8_t header[4];
    PutU32LE(header, n);
    writer_.WriteBytes(header, 4);
    if (n > 0) {
        std::uint8_t c0 = src[0];
        chainLinks_[position_] = kWindowSize;
        position_ = (position_ + 1) & kMask;
        window_[position_] = window_[position_ + kWindowSize] = c0;
        previousByte_ = c0;

        for (std::int64_t i = 1; i < n; ++i) {
            const int c = src[i];
            const int b = previousByte_;
            const int h = c ^ (b << 2);
            const int e = position_;
            const int d = hashHeads_[h];
            hashHeads_[h] = e;
            int f = (e - d) & kMask;
            if (f == 0)
                f = kWindowSize;
            chainLinks_[e] = f;
            position_ = (e + 1) & kMask;
            window_[position_] = window_[position_ + kWindowSize] = static_cast<std::uint8_t>(c);

            if (matchStart_ < 0) {
                // Look for an earlier occurrence of the pair (b, c).
                while (f <= kMaxEncodedDistance) {
                    int index = (e - f) & kMask;
                    if (window_[index] == b && window_[index + 1] == c) {
                        matchStart_ = index;
                        matchLength_ = 2;
                        break;
                    }
                    f += chainLinks_[index];
                }
                if (matchStart_ < 0)
                    WriteLiteral(static_cast<std::uint8_t>(b));
            } else {
                const int s = matchStart_;
                const int length = matchLength_;
                const int stringStart = (position_ - length) & kMask;
                if (length < kMaxEncodedLength && window_[s + length] == c) {
                    ++matchLength_;
                } else {
                    bool longer = false;
                    if (length < kMaxEncodedLength) {
                        // Walk the chains of the string's first and last pairs
                        // together; a distance on both is a candidate for the
                        // whole string plus c.
                        const int g = e;
                        int k = chainLinks_[stringStart];
                        while (k <= kMaxEncodedDistance) {
                            while (f < k)
                                f += chainLinks_[(g - f) & kMask];
                            if (f == k) {
                                int candidate = (stringStart - k) & kMask;
                                if (std::memcmp(window_ + candidate, window_ + stringStart,
                                                static_cast<std::size_t>(length + 1)) == 0) {
                                    matchStart_ = candidate;
                                    ++matchLength_;
                                    longer = true;
                                    break;
                                }
                                k += chainLinks_[candidate];
                                f += chainLinks_[(g - f) & kMask];
                            } else {
                                k += chainLinks_[(stringStart - k) & kMask];
                            }
                        }
                    }
                    if (!longer)
                        WriteMatch(stringStart, s, length);
                }
            }
            previousByte_ = c;
        }
        if (matchStart_ >= 0)
            WriteMatch((position_ - matchLength_ + 1) & kMask, matchStart_, matchLength_);
        else
            WriteLiteral(static_cast<std::uint8_t>(previousByte_));
    }
    writer_.EndWrite();
    output.UpdateEnd();
    if (writer_.HasError())
        ReportError("CLzCodec::Compress().\nOutput overrun.\n");
}

bool CLzCodec::Decompress(CByteStream& input, CByteBuffer& output, std::uint32_t maxRawLength) {
    if (&input == &output)
        ReportError("CLzCodec::Decompress().\nInput and output are the same stream.\n");
    if (broken_) {
        input.SetError();
        return false;
    }
    input.UpdateEnd();
    CBitStream reader;
    reader.BeginRead(input, input.GetRemaining());
    const std::int64_t available = reader.GetAvailable();
    const std::uint8_t* const in = reader.ReadSpan(0);
    auto fail = [&]() {
        broken_ = true;
        input.SetError();
        return false;
    };
    if (!in || available < 4)
        return fail();
    const std::uint32_t n = GetU32LE(in);
    // Refuse lengths the caller does not accept or the input cannot hold,
    // before anything is allocated for them.
    if (n > maxRawLength || n > ((available - 4) * 8 / 19 + 1) * kMaxBytesPer19Bits)
        return fail();

    const std::int64_t outStart = output.GetPosition();
    output.ReserveWrite(static_cast<std::int64_t>(n) + kOutputSlack);

    Decoder d{in + 4, in + available, 0, 0, output.GetData() + outStart, 0, n, window_, position_};
    DecodeTokens<true>(d);
    if (!DecodeTokens<false>(d))
        return fail();

    // The block's last bytes become the window for the next block.
    const std::int64_t kept = std::min<std::int64_t>(d.total, kWindowSize);
    const int index = static_cast<int>((position_ + d.total - kept) & kMask);
    const std::int64_t first = std::min<std::int64_t>(kept, kWindowSize - index);
    std::memcpy(window_ + index, d.out + d.total - kept, static_cast<std::size_t>(first));
    std::memcpy(window_, d.out + d.total - kept + first, static_cast<std::size_t>(kept - first));
    position_ = static_cast<int>((position_ + d.total) & kMask);

    reader.ReadSpan(d.cur - in);
    reader.EndRead();
    output.Seek(outStart + d.total);
    output.UpdateEnd();
    output.SetFlags(output.GetFlags() | CByteStream::kFlagWritten);
    return true;
}
