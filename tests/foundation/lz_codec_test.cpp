/*
 * Tests CLzCodec, an LZ coder whose block is a four-byte length followed by literals and matches,
 * against a second implementation of the token format kept in this test. Packer builds blocks from
 * tokens and Parse turns blocks back into tokens, so encoder and decoder can be checked separately
 * as well as by round trip. Squeeze and Unsqueeze wrap the codec's stream calls for plain byte
 * vectors. A codec keeps its history from block to block, so blocks must be decoded in the order
 * they were encoded, starting from a matching state. The later tests feed damaged or oversized
 * blocks and check how decoding fails.
 */
#include "foundation/lz_codec.h"

#include "foundation/error_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

using testing::ElementsAre;

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- an independent model of the token format, written from the code tables ---

struct Token {
    bool match = false;
    std::uint8_t literal = 0;
    int length = 0;
    int distance = 0; // d + 1
    // Comparing all fields works because Lit leaves length and distance at 0 and Match leaves
    // literal at 0.
    bool operator==(const Token&) const = default;
};

Token Lit(std::uint8_t b) {
    return Token{false, b, 0, 0};
}
Token Match(int length, int distance) {
    return Token{true, 0, length, distance};
}

// Lets a failed token comparison print readable tokens instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    if (t.match)
        return os << "match(" << t.length << ", " << t.distance << ")";
    return os << "lit(" << int(t.literal) << ")";
}

// One row of a variable-length code: the prefix selects the row, then valueBits further bits,
// lowest first, are added to base. So last is base + 2^valueBits - 1; the row "101" with 2 bits
// and base 7 covers 7 to 10.
struct CodeRow {
    const char* prefix; // bits in reading order
    int valueBits;
    int base;
    int last;
};

// The ranges cover 2 to 226 without gap or overlap, and no prefix begins another, so each length
// has one code and reading bit by bit is unambiguous. Length 9 is "101" followed by 9 - 7 = 2 as
// the bits 0, 1.
const CodeRow kLengthRows[] = {
    {"00", 0, 2, 2},   {"01", 0, 4, 4},     {"1000", 0, 3, 3}, {"1001", 3, 11, 18},  {"101", 2, 7, 10},
    {"1100", 0, 5, 5}, {"1101", 6, 35, 98}, {"1110", 0, 6, 6}, {"11110", 4, 19, 34}, {"11111", 7, 99, 226},
};
// These rows code d, which is the distance minus one, from 0 to 5473. Distance 35 is d = 34,
// written as "010" and six zero bits.
const CodeRow kOffsetRows[] = {
    {"11", 10, 354, 1377}, {"10", 12, 1378, 5473}, {"010", 6, 34, 97},
    {"011", 8, 98, 353},   {"0000", 3, 10, 17},    {"0001", 2, 2, 5},
    {"0010", 2, 6, 9},     {"00110", 4, 18, 33},   {"00111", 1, 0, 1},
};

// Packs bits least significant first into bit bytes reserved where their first
// bit goes, with raw bytes appended in between.
class Packer {
public:
    // A new bit byte is reserved only when a bit needs it, at the current end of the block.
    // Literals written later land behind it while its remaining bits are still being filled, and
    // the decoder must fetch its bytes in the same order. The place is kept as an index because
    // out_ may reallocate as it grows.
    void Bit(int b) {
        if (reserved_ < 0 || held_ == 8) {
            reserved_ = static_cast<int>(out_.size());
            out_.push_back(0);
            held_ = 0;
        }
        if (b)
            out_[static_cast<std::size_t>(reserved_)] |= static_cast<std::uint8_t>(1 << held_);
        ++held_;
    }
    void Code(const CodeRow* rows, std::size_t count, int value) {
        for (std::size_t r = 0; r < count; ++r) {
            // The ranges do not overlap, so the first row that fits is the only one.
            if (value >= rows[r].base && value <= rows[r].last) {
                for (const char* p = rows[r].prefix; *p; ++p)
                    Bit(*p == '1');
                for (int i = 0; i < rows[r].valueBits; ++i)
                    Bit(((value - rows[r].base) >> i) & 1);
                return;
            }
        }
        ADD_FAILURE() << "no code for " << value;
    }
    void Raw(std::uint8_t b) { out_.push_back(b); }
    // The length n is written as given, lowest byte first, and is not checked against the tokens.
    // That lets a test cut the last match short or pack a lone token under length 0.
    Bytes Block(std::uint32_t n, const std::vector<Token>& tokens) {
        out_ = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        // Forces the next Bit to reserve a fresh byte, so one Packer can build several blocks in a
        // row.
        reserved_ = -1;
        for (const Token& t : tokens) {
            if (!t.match) {
                Bit(0);
                Raw(t.literal);
            } else {
                Bit(1);
                Code(kLengthRows, std::size(kLengthRows), t.length);
                Code(kOffsetRows, std::size(kOffsetRows), t.distance - 1);
            }
        }
        return out_;
    }

private:
    Bytes out_;
    int reserved_ = -1;
    int held_ = 0;
};

Bytes Pack(std::uint32_t n, const std::vector<Token>& tokens) {
    return Packer().Block(n, tokens);
}

// Reads a whole block back into tokens (bounds-checked by the vector).
std::vector<Token> Parse(const Bytes& block) {
    std::size_t pos = 4;
    int held = 0;
    std::uint8_t bitByte = 0;
    // Mirrors Packer::Bit: the next bit byte is taken only when a bit is wanted and none is left,
    // and bits come out lowest first. Fetching it any earlier would swallow a literal.
    auto bit = [&]() {
        if (held == 0) {
            bitByte = block.at(pos++);
            held = 8;
        }
        int b = bitByte & 1;
        bitByte >>= 1;
        --held;
        return b;
    };
    // Collects bits until they spell a prefix from the table. Both tables assign every bit pattern
    // to some row, so a prefix is found after five bits at most; if the block runs out first, at()
    // throws.
    auto code = [&](const CodeRow* rows, std::size_t count) {
        std::string seen;
        for (;;) {
            seen += bit() ? '1' : '0';
            for (std::size_t r = 0; r < count; ++r) {
                if (seen == rows[r].prefix) {
                    int v = 0;
                    for (int i = 0; i < rows[r].valueBits; ++i)
                        v |= bit() << i;
                    return rows[r].base + v;
                }
            }
        }
    };
    // The top byte is widened to unsigned before the shift, so a value of 128 or more does not
    // reach the sign bit of an int.
    std::uint32_t n =
        block.at(0) | block.at(1) << 8 | block.at(2) << 16 | static_cast<std::uint32_t>(block.at(3)) << 24;
    std::vector<Token> tokens;
    std::uint32_t produced = 0;
    // The tokens carry no end mark, so the raw length alone ends the loop. A last match may
    // overshoot it.
    while (produced < n) {
        if (!bit()) {
            tokens.push_back(Lit(block.at(pos++)));
            ++produced;
        } else {
            int length = code(kLengthRows, std::size(kLengthRows));
            int d = code(kOffsetRows, std::size(kOffsetRows));
            tokens.push_back(Match(length, d + 1));
            produced += static_cast<std::uint32_t>(length);
        }
    }
    EXPECT_EQ(pos, block.size()) << "trailing bytes after the tokens";
    return tokens;
}

// --- helpers around the codec ---

Bytes Squeeze(CLzCodec& codec, const Bytes& raw) {
    CByteBuffer input;
    if (!raw.empty())
        input.Write(raw.data(), static_cast<int>(raw.size()));
    // The input is not rewound after writing, so Compress has to code the whole buffer whatever
    // its position, and the position must be at the end afterwards.
    CByteBuffer output;
    codec.Compress(input, output);
    EXPECT_EQ(input.GetPosition(), static_cast<std::int64_t>(raw.size()));
    return Bytes(output.GetData(), output.GetData() + output.GetDataEnd());
}

// Uses a new codec for the call, so the result does not depend on earlier blocks.
Bytes Squeeze(const Bytes& raw) {
    CLzCodec codec;
    return Squeeze(codec, raw);
}

// raw receives whatever the output holds, even after a failure. Pass wholeBlock as false for
// altered blocks, which may reach their raw length before their last byte.
bool Unsqueeze(CLzCodec& codec, const Bytes& block, Bytes& raw, std::uint32_t max = 1u << 24,
               bool wholeBlock = true) {
    CByteView view(block.data(), static_cast<std::int64_t>(block.size()));
    CByteBuffer output;
    bool ok = codec.Decompress(view, output, max);
    raw.assign(output.GetData(), output.GetData() + output.GetDataEnd());
    if (ok && wholeBlock) {
        EXPECT_EQ(view.GetPosition(), static_cast<std::int64_t>(block.size()));
        EXPECT_FALSE(view.HasError());
    }
    return ok;
}

Bytes Repeat(std::uint8_t b, std::size_t n) {
    return Bytes(n, b);
}
Bytes Text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// A linear congruential generator, so a seed gives the same bytes on each run. The top byte is
// used because the low bits of such a generator repeat after short cycles.
Bytes Random(std::size_t n, std::uint32_t seed) {
    Bytes bytes(n);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// Words from a small vocabulary: compresses like chat and scripts.
Bytes Wordy(std::size_t n, std::uint32_t seed) {
    static const char* words[] = {"the ",   "unit ", "moves ", "to ",  "gate ",  "north ",
                                  "spell ", "of ",   "fire ",  "and ", "guard ", "attacks ",
                                  "42 ",    "\n",    "party ", "gold "};
    Bytes out;
    std::uint32_t x = seed;
    while (out.size() < n) {
        x = x * 1664525u + 1013904223u;
        const char* w = words[(x >> 20) % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // Cuts the last word so the size is exactly n.
    out.resize(n);
    return out;
}

} // namespace

// --- byte vectors ------------------------------------------------------------

TEST(LzCodec, EmptyInputIsJustTheLength) {
    Bytes block = Squeeze({});
    EXPECT_THAT(block, ElementsAre(0, 0, 0, 0));
    CLzCodec decoder;
    Bytes raw = {1};
    EXPECT_TRUE(Unsqueeze(decoder, block, raw));
    EXPECT_TRUE(raw.empty());
}

TEST(LzCodec, SingleByteIsOneLiteral) {
    // The literal needs one flag bit, 0, and the other seven bits of its byte stay zero.
    EXPECT_THAT(Squeeze({0x41}), ElementsAre(0x01, 0, 0, 0, 0x00, 0x41));
}

TEST(LzCodec, SixEqualBytesAreALiteralAndAMatchAtDistanceOne) {
    Bytes block = Squeeze(Repeat(0x41, 6));
    // The bits in order are 0 for the literal, 1 for the match, 1100 for length 5, then 00111 and
    // 0 for distance 1. The first eight, lowest bit first, make 0x0E and the last four make 0x07.
    // The literal sits between them because the second bit byte is reserved later.
    EXPECT_THAT(block, ElementsAre(0x06, 0, 0, 0, 0x0E, 0x41, 0x07));
    CLzCodec decoder;
    Bytes raw;
    ASSERT_TRUE(Unsqueeze(decoder, block, raw));
    EXPECT_EQ(raw, Repeat(0x41, 6));
}

TEST(LzCodec, RepeatedTripletIsThreeLiteralsAndOneMatch) {
    Bytes raw = Text("abcabcabcabc");
    Bytes block = Squeeze(raw);
    // Three 0 flags, a 1, then 101 with 0, 1 for length 9 and 0001 with 0, 0 for distance 3. That
    // gives bits 3, 4 and 6 in the first byte, 0x58, and bits 0 and 4 in the second, 0x11. The
    // match is longer than its distance, so the copy reads bytes it has just written.
    EXPECT_THAT(block, ElementsAre(12, 0, 0, 0, 0x58, 'a', 'b', 'c', 0x11));
    EXPECT_THAT(Parse(block), ElementsAre(Lit('a'), Lit('b'), Lit('c'), Match(9, 3)));
}

TEST(LzCodec, LongRunsSplitAtTheLongestEncodedMatch) {
    // The encoder stops at 225 although the code reaches 226: 1 + 225 + 74 makes 300.
    EXPECT_THAT(Parse(Squeeze(Repeat(0x41, 300))), ElementsAre(Lit(0x41), Match(225, 1), Match(74, 1)));
    // After a reset the byte before the first reads as zero, so zeros match at once.
    Bytes zeros = Squeeze(Repeat(0x00, 300));
    EXPECT_THAT(Parse(zeros), ElementsAre(Match(225, 1), Match(75, 1)));
    EXPECT_EQ(zeros, Pack(300, {Match(225, 1), Match(75, 1)}));
}

TEST(LzCodec, DistanceCodes) {
    // 35 and 355 bytes whose adjacent pairs are all different, then their
    // first three bytes again: one match of three at that distance.
    for (int distance : {35, 355}) {
        Bytes raw;
        for (int i = 0; i < distance; ++i)
            raw.push_back(static_cast<std::uint8_t>(i < 256 ? i : (i * 3 + 1) & 0xFF));
        raw.push_back(raw[0]);
        raw.push_back(raw[1]);
        raw.push_back(raw[2]);
        std::vector<Token> expected;
        for (int i = 0; i < distance; ++i)
            expected.push_back(Lit(raw[static_cast<std::size_t>(i)]));
        expected.push_back(Match(3, distance));
        Bytes block = Squeeze(raw);
        EXPECT_EQ(block, Pack(static_cast<std::uint32_t>(raw.size()), expected)) << distance;
    }
    // The model's codes by hand, after the bits 1 (match) and 0 0 (length 2):
    // 0 1 0 + six zero bits; 1 1 + ten zero bits; 0 0 1 1 1 0.
    Packer p;
    EXPECT_THAT(p.Block(0, {Match(2, 35)}), ElementsAre(0, 0, 0, 0, 0b00010001, 0x00));
    EXPECT_THAT(p.Block(0, {Match(2, 355)}), ElementsAre(0, 0, 0, 0, 0b00011001, 0x00));
    EXPECT_THAT(p.Block(0, {Match(2, 1)}), ElementsAre(0, 0, 0, 0, 0b11100001, 0x00));
}

TEST(LzCodec, DecoderAcceptsEveryCodeTheEncoderNeverWrites) {
    // Lengths up to 226, offsets of the twelve-bit code (which wrap onto the
    // 1,024-byte window), and a last match cut to the raw length.
    Bytes prefix = Random(1024, 9);
    // 1,024 literals fill the window first, so the largest distance already points at known bytes.
    std::vector<Token> tokens;
    for (std::uint8_t b : prefix)
        tokens.push_back(Lit(b));
    tokens.push_back(Match(226, 1024));       // d = 1023
    tokens.push_back(Match(10, 1378 + 1));    // d = 1378: the same byte as distance 355
    tokens.push_back(Match(50, 1378 + 4096)); // d = 5473: distance 5474 & 1023... = 354 + 1
    tokens.push_back(Match(99, 2));           // only 20 bytes of it remain
    const std::uint32_t n = 1024 + 226 + 10 + 50 + 20;
    Bytes expected = prefix;
    auto copy = [&](int length, int d) {
        // Offsets wrap at the window size: 1378 & 1023 is 354, so distance 355, and 5473 & 1023 is
        // 353, so distance 354. Copying one byte at a time lets a length above the distance repeat
        // fresh output.
        int distance = (d & 1023) + 1;
        for (int i = 0; i < length; ++i)
            expected.push_back(expected[expected.size() - static_cast<std::size_t>(distance)]);
    };
    copy(226, 1023);
    copy(10, 1378);
    copy(50, 1378 + 4095);
    copy(20, 1);
    CLzCodec decoder;
    Bytes raw;
    ASSERT_TRUE(Unsqueeze(decoder, Pack(n, tokens), raw));
    EXPECT_EQ(raw, expected);
}

TEST(LzCodec, EveryCodeDecodesAlikeFarFromTheBlockEnd) {
    // Each length and offset code at both ends of its range, followed by
    // enough literals that none of them is among the block's last bytes.
    Bytes prefix = Random(1024, 11);
    std::vector<Token> tokens;
    for (std::uint8_t b : prefix)
        tokens.push_back(Lit(b));
    Bytes expected = prefix;
    const int lengths[] = {2, 3, 4, 5, 6, 7, 10, 11, 18, 19, 34, 35, 98, 99, 226};
    const int offsets[] = {0, 1, 2, 5, 6, 9, 10, 17, 18, 33, 34, 97, 98, 353, 354, 1377, 1378, 5473};
    int turn = 0;
    // Fifteen lengths times eighteen offsets give 270 matches, so a long and a short form of one
    // code meet in many combinations.
    for (int length : lengths) {
        for (int d : offsets) {
            tokens.push_back(Match(length, d + 1));
            // Offsets from 1024 up wrap here as well: 1377 becomes distance 354.
            const int distance = (d & 1023) + 1;
            for (int i = 0; i < length; ++i)
                expected.push_back(expected[expected.size() - static_cast<std::size_t>(distance)]);
            // One or two literals between some matches, so the codes start at
            // every bit of their bit bytes.
            for (int i = 0; i < turn % 3; ++i) {
                const auto b = static_cast<std::uint8_t>(turn * 7 + i);
                tokens.push_back(Lit(b));
                expected.push_back(b);
            }
            ++turn;
        }
    }
    for (int i = 0; i < 64; ++i) {
        tokens.push_back(Lit(static_cast<std::uint8_t>(i)));
        expected.push_back(static_cast<std::uint8_t>(i));
    }
    CLzCodec decoder;
    Bytes raw;
    ASSERT_TRUE(Unsqueeze(decoder, Pack(static_cast<std::uint32_t>(expected.size()), tokens), raw));
    EXPECT_EQ(raw, expected);
}

// --- round trips -----------------------------------------------------------

TEST(LzCodec, RoundTripsAndStaysWithinTheEncoderLimits) {
    // The inputs mix noise, text and runs; 1,023 and 1,025 bytes lie on either side of the
    // 1,024-byte window.
    const Bytes inputs[] = {
        Random(5000, 1), Wordy(70000, 2), Repeat(0x00, 5000), Repeat(0x7F, 1025),
        Text("a"),       Wordy(1023, 3),  Random(3, 4),       Text("abababababababababababababababababab"),
    };
    for (const Bytes& raw : inputs) {
        Bytes block = Squeeze(raw);
        // Plain literals cost nine bits a byte, so 5,000 of them need 4 + 625 + 5,000 = 5,629
        // bytes, well within the bound of 10,010.
        EXPECT_LE(block.size(), 2 * raw.size() + 10);
        for (const Token& t : Parse(block)) {
            if (t.match) {
                ASSERT_GE(t.length, 2);
                ASSERT_LE(t.length, 225);
                ASSERT_GE(t.distance, 1);
                // The encoder reaches back 797 bytes at most, although the decoder takes distances
                // up to 1,024.
                ASSERT_LE(t.distance, 797);
            }
        }
        CLzCodec decoder;
        Bytes back;
        ASSERT_TRUE(Unsqueeze(decoder, block, back));
        EXPECT_EQ(back, raw);
    }
    EXPECT_LT(Squeeze(Wordy(70000, 2)).size(), 70000u / 2);
}

TEST(LzCodec, ManyBlocksThroughOneCodecState) {
    CLzCodec encoder;
    CLzCodec decoder;
    std::vector<Bytes> messages;
    for (std::uint32_t i = 0; i < 400; ++i) {
        // Three successive values of i share a seed, so their texts begin alike and the encoder
        // can refer back across blocks. Random and empty messages in between must leave both
        // histories in step.
        Bytes m = Wordy(10 + (i * 37) % 200, i / 3); // repeats across messages
        if (i % 7 == 0)
            m = Random(30 + i % 50, i);
        if (i % 50 == 0)
            m.clear();
        messages.push_back(m);
    }
    std::size_t squeezed = 0, plain = 0;
    for (const Bytes& m : messages) {
        Bytes block = Squeeze(encoder, m);
        squeezed += block.size();
        plain += m.size();
        Bytes back;
        ASSERT_TRUE(Unsqueeze(decoder, block, back));
        ASSERT_EQ(back, m);
    }
    EXPECT_LT(squeezed, plain / 2); // later messages refer to earlier ones
}

TEST(LzCodec, ConcatenatedBlocksDecodeOneAfterAnotherFromOneStream) {
    CLzCodec encoder;
    CByteBuffer wire;
    std::vector<Bytes> messages = {Wordy(300, 1), Wordy(300, 1), Random(40, 2), Wordy(1500, 3), {}};
    for (const Bytes& m : messages) {
        CByteBuffer input;
        if (!m.empty())
            input.Write(m.data(), static_cast<int>(m.size()));
        // Compress writes at the output's current position, so the blocks follow one another in
        // wire with nothing between them.
        encoder.Compress(input, wire);
    }
    wire.Seek(0);
    CLzCodec decoder;
    CByteBuffer out;
    out.WriteString(std::string("head")); // decoding appends at the output's position
    Bytes expected = {8, 'h', 'e', 'a', 'd'};
    for (const Bytes& m : messages) {
        // Each call must stop exactly at the end of its block, since the next one reads its length
        // from there.
        ASSERT_TRUE(decoder.Decompress(wire, out, 4096));
        expected.insert(expected.end(), m.begin(), m.end());
    }
    EXPECT_EQ(wire.GetPosition(), wire.GetDataEnd());
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetDataEnd()), expected);
    EXPECT_EQ(out.GetPosition(), out.GetDataEnd());
}

TEST(LzCodec, SecondBlockNeedsTheFirstDecodedBefore) {
    CLzCodec encoder;
    Bytes first = Wordy(500, 5);
    Bytes second = first; // all of it lies in the window
    Bytes blockA = Squeeze(encoder, first);
    Bytes blockB = Squeeze(encoder, second);
    // Three matches, such as 225 + 225 + 50 at distance 500, could cover the whole message, each
    // in 25 bits or fewer.
    EXPECT_LT(blockB.size(), 40u);

    CLzCodec fresh;
    Bytes wrong;
    // Decoding succeeds even though the history is wrong, because the block is well formed. A true
    // result therefore does not prove the bytes are the ones encoded.
    EXPECT_TRUE(Unsqueeze(fresh, blockB, wrong));
    EXPECT_NE(wrong, second);

    CLzCodec decoder;
    Bytes back;
    ASSERT_TRUE(Unsqueeze(decoder, blockA, back));
    ASSERT_TRUE(Unsqueeze(decoder, blockB, back));
    EXPECT_EQ(back, second);
}

TEST(LzCodec, ResetMakesAUsedCodecCodeLikeANewOne) {
    CLzCodec used;
    // Fills the codec's state with unrelated data, so anything Reset left behind could change the
    // blocks below.
    Squeeze(used, Random(3000, 11));
    Squeeze(used, Wordy(2000, 12));
    used.Reset();
    CLzCodec fresh;
    // Both codecs carry their state through the three inputs, so they must also stay equal once
    // they have new history.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        Bytes raw = Wordy(1500, seed);
        raw.insert(raw.end(), 100, 0);
        EXPECT_EQ(Squeeze(used, raw), Squeeze(fresh, raw));
    }
}

// --- damaged input -----------------------------------------------------------

TEST(LzCodec, TruncatedBlocksFailCleanly) {
    Bytes raw = Wordy(600, 21);
    Bytes tail = Random(100, 22);
    raw.insert(raw.end(), tail.begin(), tail.end());
    Bytes block = Squeeze(raw);
    // Every proper prefix must fail, including one that lacks only the final byte. A failed call
    // puts the input back to its start, adds nothing to the output and marks the codec broken,
    // hence a new decoder for each cut.
    for (std::size_t cut = 0; cut < block.size(); ++cut) {
        Bytes part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
        CLzCodec decoder;
        CByteView view(part.data(), static_cast<std::int64_t>(part.size()));
        CByteBuffer out;
        ASSERT_FALSE(decoder.Decompress(view, out, 1 << 20)) << cut;
        EXPECT_TRUE(view.HasError());
        EXPECT_EQ(view.GetPosition(), 0);
        EXPECT_EQ(out.GetPosition(), 0);
        EXPECT_EQ(out.GetDataEnd(), 0);
        EXPECT_TRUE(decoder.IsBroken());
    }
}

TEST(LzCodec, BrokenCodecRefusesBlocksUntilReset) {
    Bytes block = Squeeze(Wordy(200, 23));
    Bytes cut(block.begin(), block.end() - 1);
    CLzCodec decoder;
    Bytes raw;
    EXPECT_FALSE(Unsqueeze(decoder, cut, raw));
    // This block is intact, yet it is refused because the failure before it left the history
    // unreliable. Only Reset makes the codec usable again.
    EXPECT_FALSE(Unsqueeze(decoder, block, raw));
    decoder.Reset();
    EXPECT_FALSE(decoder.IsBroken());
    ASSERT_TRUE(Unsqueeze(decoder, block, raw));
    EXPECT_EQ(raw, Wordy(200, 23));
}

TEST(LzCodec, OversizeLengthsAreRefusedBeforeAllocating) {
    Bytes block = Squeeze(Wordy(1000, 24));
    CLzCodec decoder;
    Bytes raw;
    // The limit is inclusive: 1,000 raw bytes fail under 999 and pass under 1,000.
    EXPECT_FALSE(Unsqueeze(decoder, block, raw, 999));
    decoder.Reset();
    EXPECT_TRUE(Unsqueeze(decoder, block, raw, 1000));

    // A length the few bytes after it could never produce.
    Bytes lying = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
    CLzCodec other;
    CByteView view(lying.data(), static_cast<std::int64_t>(lying.size()));
    CByteBuffer out;
    EXPECT_FALSE(other.Decompress(view, out, 0xFFFFFFFFu));
    EXPECT_LT(out.GetCapacity(), 1024);
}

TEST(LzCodec, CorruptedBlocksNeverReadOrWriteOutOfBounds) {
    Bytes raw = Wordy(3000, 25);
    Bytes block = Squeeze(raw);
    std::uint32_t x = 99;
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bad = block;
        for (int k = 0; k < 3; ++k) {
            x = x * 1664525u + 1013904223u;
            // Skipping the first four bytes keeps the raw length intact, so a block that still
            // decodes must give exactly raw.size() bytes.
            std::size_t at = 4 + (x >> 8) % (bad.size() - 4);
            bad[at] ^= static_cast<std::uint8_t>(1u << ((x >> 4) & 7));
        }
        CLzCodec decoder;
        Bytes out;
        if (Unsqueeze(decoder, bad, out, 1 << 16, false))
            EXPECT_EQ(out.size(), raw.size());
        else
            ++failures;
    }
    // Flipped code bits shift the token stream, so some blocks run dry.
    EXPECT_GT(failures, 0);
}

TEST(LzCodec, BlocksDecodeFromABufferedFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("save.sqz");
    std::vector<Bytes> parts = {Wordy(5000, 31), Random(3000, 32), Wordy(100, 31)};
    {
        // The writer lives in its own scope, so the file is closed before it is opened again for
        // reading.
        CLzCodec encoder;
        CBufferedFileStream file;
        ASSERT_TRUE(file.Open(path.c_str(), "wb", 0));
        for (const Bytes& part : parts) {
            CByteBuffer input, block;
            input.Write(part.data(), static_cast<int>(part.size()));
            encoder.Compress(input, block);
            file.Write(block.GetData(), static_cast<int>(block.GetDataEnd()));
        }
    }
    CBufferedFileStream file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb", 0));
    CLzCodec decoder;
    for (const Bytes& part : parts) {
        CByteBuffer out;
        ASSERT_TRUE(decoder.Decompress(file, out, 1 << 20));
        EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetDataEnd()), part);
    }
    // The decoder has taken exactly the three blocks from the file and has not tried to read past
    // the end.
    EXPECT_EQ(file.GetPosition(), file.GetDataEnd());
    EXPECT_FALSE(file.HasError());
}

TEST(LzCodec, OneStreamAsBothInputAndOutputIsRefused) {
    // With a throwing handler the refusal arrives as an exception; the previous handler is
    // restored afterwards for the tests that follow.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    CLzCodec codec;
    CByteBuffer buffer;
    buffer.WriteUInt32(0);
    EXPECT_THROW(codec.Compress(buffer, buffer), FatalReport);
    EXPECT_THROW(codec.Decompress(buffer, buffer, 100), FatalReport);
    SetFatalHandler(previous);
}
