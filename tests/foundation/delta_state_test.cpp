/*
 * Pins down the delta coding of object state, from single bytes up to whole objects that a client
 * follows. A block writes fields against two stored baselines: the running one, which moves on as
 * the block is written or read, and the creation one, which a reset pass sets. The differences are
 * the update and creation changes. A set groups blocks, puts a mask of the blocks sent in front of
 * their changes and reads such a stream back. Reader and writer must start from equal baselines
 * and take the fields in the same order, so a reader here often runs a reset pass first.
 */
#include "foundation/delta_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Contents(CMemoryStream& s) {
    const std::uint8_t* p = s.GetBuffer();
    // A stream without a buffer counts as empty, so no pointer arithmetic is done on null.
    return p ? Bytes(p, p + s.GetSize()) : Bytes();
}

Bytes Contents(const CDeltaBytes& s) {
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

void Fill(CMemoryStream& s, const Bytes& bytes) {
    s.Clear();
    if (!bytes.empty())
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position behind the last byte; going back to 0 lets a block read the
    // message from its start.
    s.Seek(0);
}

Bytes Seq(int n, std::uint8_t first) {
    // The values wrap at 256: Seq(3, 254) gives 254, 255, 0.
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(first + i));
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Writes the fields as one pass of a block begun directly.
void WritePass(CDeltaStateBlock& block, bool keepCreation, const std::vector<Bytes>& fields) {
    // With keepCreation false the pass is a reset and both baselines take on the fields given.
    // With true the creation baseline stays as the reference and the running one follows the new
    // values; a field that outgrows the baselines lengthens both.
    block.BeginWrite(keepCreation);
    for (const Bytes& f : fields)
        block.Write(f.data(), static_cast<int>(f.size()));
    block.Finish();
}

// ---------------------------------------------------------------------------
// Field coding on the wire

// ---------------------------------------------------------------------------
// Block storage

// Random runs of flag bits, writes, flushes and seeks to the end land in the
// same bytes as in a memory stream, whether they fit inline or not.
TEST(DeltaBytes, PacksLikeAMemoryStreamInlineAndOnTheHeap) {
    std::mt19937 random(7);
    for (int run = 0; run < 200; ++run) {
        CDeltaBytes bytes;
        CMemoryStream stream;
        // The first 100 runs take at most 12 steps and the others at most 80. A step adds up to 8
        // bytes, so short contents are mixed with some that can reach several hundred bytes.
        const int steps = 1 + int(random() % (run < 100 ? 12 : 80));
        for (int i = 0; i < steps; ++i) {
            switch (random() % 4) {
            case 0:
            case 1: {
                const bool bit = (random() & 1) != 0;
                bytes.WriteBit(bit);
                stream.WriteBit(bit);
                break;
            }
            case 2: {
                const Bytes data = Seq(int(random() % 9), std::uint8_t(random()));
                bytes.Write(data.data(), int(data.size()));
                stream.Write(data.data(), int(data.size()));
                break;
            }
            default:
                // A seek to the end leaves the contents alone but can fall in the middle of a run
                // of flag bits, where both stores must go on in the same way.
                bytes.Seek(bytes.GetSize());
                stream.Seek(stream.GetSize());
            }
        }
        bytes.FlushBits();
        stream.FlushBits();
        ASSERT_EQ(Contents(bytes), Contents(stream)) << "run " << run;
        // Nothing is cut during a run, so the size alone decides: up to and including kInline
        // bytes stay inline, and one byte more moves the contents to the heap.
        EXPECT_EQ(bytes.IsInline(), bytes.GetSize() <= CDeltaBytes::kInline);
    }
}

TEST(DeltaBytes, GrowsKeepingItsBytesAndClearReturnsInline) {
    CDeltaBytes bytes;
    // Fills the inline storage to its last byte, the largest content that may still be inline.
    const Bytes first = Seq(CDeltaBytes::kInline, 1);
    bytes.Write(first.data(), int(first.size()));
    EXPECT_TRUE(bytes.IsInline());
    const Bytes more = Seq(100, 50);
    bytes.Write(more.data(), int(more.size()));
    EXPECT_FALSE(bytes.IsInline());
    EXPECT_EQ(Contents(bytes), Cat({first, more}));
    // Overwriting inside, then cutting at the position.
    bytes.Seek(4);
    bytes.Write(more.data(), 2);
    // Four bytes were skipped and two overwritten, so the position is 6. The cut keeps 1, 2, 3, 4,
    // 50, 51, drops the rest and takes the position back to 0.
    bytes.CutAtPosition();
    EXPECT_EQ(Contents(bytes), Cat({Seq(4, 1), Seq(2, 50)}));
    EXPECT_EQ(bytes.GetPosition(), 0);
    bytes.Empty();
    EXPECT_EQ(bytes.GetSize(), 0);
    EXPECT_FALSE(bytes.IsInline()); // emptying keeps the storage
    bytes.Clear();
    EXPECT_TRUE(bytes.IsInline());
    EXPECT_EQ(bytes.GetCapacity(), CDeltaBytes::kInline);
}

// A field longer than the inline storage codes as a short one does.
TEST(DeltaStateBlock, LongFieldsCodeAndReadBack) {
    CDeltaStateBlock server;
    CDeltaStateBlock client;
    const Bytes a = Seq(120, 3);
    WritePass(server, false, {a});
    // The same reset pass gives the client the server's baseline. The 28 unchanged words are not
    // in the message and can only come from there.
    WritePass(client, false, {a});
    Bytes b = a;
    // Byte 0 lies in word 0 and byte 117 in word 29, which covers bytes 116 to 119, so just the
    // first and the last word change.
    b[0] = 0xEE;
    b[117] = 0xEF;
    WritePass(server, true, {b});
    // 30 words: one field flag and 30 word flags (four flag bytes), then the two changed words.
    Bytes expected = {0x00, 0x00, 0x00, 0x00};
    // Bit 0 is the field flag, so word w has bit w + 1: word 1 is bit 2 of byte 0 and word 28 is
    // bit 5 of byte 3. The flag bytes come out as 0xFC, 0xFF, 0xFF, 0x3F, where the zero bits 1
    // and 30 mark the changed words.
    for (int w = 1; w < 30; ++w)
        if (w != 29)
            expected[std::size_t((w + 1) / 8)] |= std::uint8_t(1u << ((w + 1) % 8));
    // A flag byte takes its place when its first bit is needed, not at the front. Word 0 follows
    // the first flag byte; words 1 to 28 add flags only, so the other three flag bytes stand
    // together, and word 29 comes last. That makes 1 + 4 + 3 + 4 = 12 bytes for a field of 120.
    EXPECT_EQ(Contents(server.GetUpdateChanges()), Cat({{expected[0]},
                                                        Bytes(b.begin(), b.begin() + 4),
                                                        {expected[1], expected[2], expected[3]},
                                                        Bytes(b.begin() + 116, b.begin() + 120)}));
    CMemoryStream msg;
    Fill(msg, Contents(server.GetUpdateChanges()));
    client.BeginRead(true, &msg);
    Bytes got(120);
    EXPECT_TRUE(client.Read(got.data(), 120));
    EXPECT_TRUE(client.IsReadComplete());
    client.Finish();
    EXPECT_EQ(got, b);
    // Reading moves the running baseline on to the values read, just as writing does on the
    // server, because the next update is measured from there.
    EXPECT_EQ(Contents(client.GetRunningBaseline()), b);
}

TEST(DeltaStateBlock, FieldCodingsOnTheWire) {
    CDeltaStateBlock block;
    const Bytes a = Seq(8, 1);
    WritePass(block, false, {a});
    // New: flag 0, then per word flag 0 and the word; flags packed into one byte.
    EXPECT_EQ(Contents(block.GetCreationChanges()), Cat({{0x00}, a}));
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Cat({{0x00}, a}));
    EXPECT_EQ(Contents(block.GetCreationBaseline()), a);
    EXPECT_EQ(Contents(block.GetRunningBaseline()), a);

    // Unchanged against both baselines: one flag 1.
    WritePass(block, true, {a});
    // Update changes are measured against the running baseline and creation changes against the
    // creation baseline. Both still hold a here, so both shrink to the same flag.
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Bytes({0x01}));
    EXPECT_EQ(Contents(block.GetCreationChanges()), Bytes({0x01}));

    // Only the second word changed: flag 0, word flag 1, word flag 0 + word.
    Bytes b = a;
    b[5] = 0xEE;
    WritePass(block, true, {b});
    const Bytes second(b.begin() + 4, b.end());
    // Flags fill a byte from its lowest bit: 0 for the field, 1 for the first word and 0 for the
    // second give binary 010, which is 0x02. A changed word is sent whole, so four bytes follow
    // although only b[5] differs.
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Cat({{0x02}, second}));
    EXPECT_EQ(Contents(block.GetCreationChanges()), Cat({{0x02}, second}));
    EXPECT_EQ(Contents(block.GetRunningBaseline()), b);
    // The creation baseline keeps the reset state while it is kept.
    EXPECT_EQ(Contents(block.GetCreationBaseline()), a);

    // Same value again: nothing changed since the last pass, but still changed since the reset.
    WritePass(block, true, {b});
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Bytes({0x01}));
    EXPECT_EQ(Contents(block.GetCreationChanges()), Cat({{0x02}, second}));
}

TEST(DeltaStateBlock, ThreeByteFieldHasNoWordFlagsAndTwoByteFieldIsFlagPlusBytes) {
    CDeltaStateBlock block;
    WritePass(block, false, {{1, 2, 3}, {4, 5}});
    WritePass(block, true, {{1, 2, 9}, {4, 5}});
    // Field one: flag 0 then its 3 bytes; field two: flag 1.
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Bytes({0x02, 1, 2, 9}));
    WritePass(block, true, {{1, 2, 9}, {4, 6}});
    // Bit 0 is 1 for the unchanged first field and bit 1 is 0 for the second, which sends both its
    // bytes although only one of them changed.
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Bytes({0x01, 4, 6}));
}

TEST(DeltaStateBlock, UnchangedDirtyBlockIsOnlyFlagsOneByteForEightFields) {
    CDeltaStateBlock block;
    std::vector<Bytes> fields;
    for (int i = 0; i < 9; ++i)
        fields.push_back(Seq(2, static_cast<std::uint8_t>(i)));
    WritePass(block, false, fields);
    WritePass(block, true, fields);
    // Eight flags fill 0xFF and the ninth is bit 0 of a second byte, so 18 bytes of unchanged
    // fields cost 2 bytes.
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Bytes({0xFF, 0x01}));
}

TEST(DeltaStateBlock, NinthFlagReservesNextByteAtCurrentPosition) {
    CDeltaStateBlock block;
    std::vector<Bytes> fields;
    for (int i = 0; i < 9; ++i)
        fields.push_back(Seq(2, static_cast<std::uint8_t>(10 * i)));
    WritePass(block, false, fields);
    // The layout is a flag byte at 0, eight fields at 1 to 16, the second flag byte at 17 and the
    // ninth field at 18 and 19. A reader has to fetch the second flag byte at that same point, or
    // it would take field data for flags.
    Bytes expected = {0x00};
    for (int i = 0; i < 8; ++i)
        expected.insert(expected.end(), fields[std::size_t(i)].begin(), fields[std::size_t(i)].end());
    expected.push_back(0x00);
    expected.insert(expected.end(), fields[8].begin(), fields[8].end());
    EXPECT_EQ(Contents(block.GetCreationChanges()), expected);
}

TEST(DeltaStateBlock, FieldLongerThanBaselineIsCodedNewEvenWhenFirstWordsMatch) {
    CDeltaStateBlock block;
    WritePass(block, false, {Seq(4, 1)});
    const Bytes longer = Seq(8, 1); // first word equals the baseline's
    WritePass(block, true, {longer});
    // The field flag and both word flags are 0. A field that the baseline does not cover in full
    // is not compared word by word, so its first word is sent although it is equal.
    EXPECT_EQ(Contents(block.GetUpdateChanges()), Cat({{0x00}, longer}));
    // The baseline grows whatever the update flag: the creation one too.
    EXPECT_EQ(Contents(block.GetCreationBaseline()), longer);
    EXPECT_EQ(Contents(block.GetRunningBaseline()), longer);
}

TEST(DeltaStateBlock, ResetPassCutsBaselinesToWhatWasWritten) {
    CDeltaStateBlock block;
    WritePass(block, false, {Seq(8, 1), Seq(4, 20)});
    WritePass(block, false, {Seq(8, 1)});
    // The first pass left 12 bytes in each baseline. The 4 bytes of the dropped field must go, or
    // a field added there later would be compared with stale values.
    EXPECT_EQ(block.GetCreationBaseline().GetSize(), 8);
    EXPECT_EQ(block.GetRunningBaseline().GetSize(), 8);
}

// ---------------------------------------------------------------------------
// Reading

TEST(DeltaStateBlock, ReadFollowsWriteAndFillsRunningBaseline) {
    CDeltaStateBlock server;
    CDeltaStateBlock client;
    const Bytes a = Seq(8, 1);
    WritePass(server, false, {a, {7, 7, 7}});
    WritePass(client, false, {a, {7, 7, 7}});
    Bytes b = a;
    b[0] = 0x55;
    // The flags are 0 for field one, 0 and 1 for its words and 0 for field two, so the update is
    // 0x04, then 55 02 03 04, then 07 08 07.
    WritePass(server, true, {b, {7, 8, 7}});

    CMemoryStream msg;
    Fill(msg, Contents(server.GetUpdateChanges()));
    client.BeginRead(true, &msg);
    // The buffers start at zero, so a correct second word in f1, which the message does not carry,
    // shows that it was filled in from the client's baseline.
    Bytes f1(8), f2(3);
    EXPECT_TRUE(client.Read(f1.data(), 8));
    EXPECT_TRUE(client.Read(f2.data(), 3));
    EXPECT_TRUE(client.IsReadComplete());
    client.Finish();
    EXPECT_EQ(f1, b);
    EXPECT_EQ(f2, Bytes({7, 8, 7}));
    EXPECT_EQ(Contents(client.GetRunningBaseline()), Contents(server.GetRunningBaseline()));
}

TEST(DeltaStateBlock, SkippedFieldLeavesReadIncompleteRawItemsDoNotCount) {
    CDeltaStateBlock server;
    CDeltaStateBlock client;
    for (CDeltaStateBlock* b : {&server, &client}) {
        b->BeginWrite(false);
        std::uint32_t v = 5;
        b->Write(&v, 4);
        b->WriteRaw("xyz", 3);
        b->Write(&v, 4);
        b->Finish();
    }
    CMemoryStream msg;
    Fill(msg, Contents(server.GetCreationChanges()));
    client.BeginRead(false, &msg);
    std::uint32_t v = 0;
    char raw[3];
    EXPECT_TRUE(client.Read(&v, 4));
    // The raw bytes lie in the message between the two fields and must be read at that point;
    // without this call the second field would be given them as its value.
    client.ReadRaw(raw, 3);
    EXPECT_EQ(std::string(raw, 3), "xyz");
    EXPECT_FALSE(client.IsReadComplete()); // the last field is not read
    EXPECT_TRUE(client.Read(&v, 4));
    EXPECT_TRUE(client.IsReadComplete());
    EXPECT_EQ(v, 5u);
}

TEST(DeltaStateBlock, UnchangedFlagBeyondBaselineFailsTheRead) {
    struct Case {
        const char* name;
        Bytes message;
        // Length in bytes of the baseline that the client gets from a reset pass; 0 leaves the
        // block without any pass.
        int baseline;
        int field;
    };
    const Case cases[] = {
        {"field flag 1, empty baseline", {0x01}, 0, 4},
        {"field flag 1, baseline short by a byte", {0x01}, 3, 4},
        {"word flag 1 beyond the baseline", {0x04, 0, 0, 0, 0}, 4, 8},
    };
    // A field flagged as unchanged must be covered in full, so 3 bytes of baseline are not enough
    // for a field of 4. In the last case 0x04 means field flag 0, word flag 0 with its four zero
    // bytes, then word flag 1 for bytes 4 to 7, which a baseline of 4 bytes does not hold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeltaStateBlock client;
        if (c.baseline > 0)
            WritePass(client, false, {Seq(c.baseline, 1)});
        CMemoryStream msg;
        Fill(msg, c.message);
        client.BeginRead(false, &msg);
        // The 0xAA filling makes it visible that a failed read zeroes the whole field and does not
        // leave the caller's old bytes in it.
        Bytes out(std::size_t(c.field), 0xAA);
        EXPECT_FALSE(client.Read(out.data(), c.field));
        EXPECT_EQ(out, Bytes(std::size_t(c.field), 0));
        EXPECT_FALSE(client.IsReadComplete());
        // The failure sticks for the rest of the block.
        std::uint8_t one = 0;
        EXPECT_FALSE(client.Read(&one, 1));
        client.Finish();
    }
}

TEST(DeltaStateBlock, MessageCutShortFailsTheBlock) {
    CDeltaStateBlock server;
    CDeltaStateBlock client;
    WritePass(server, false, {Seq(8, 1)});
    WritePass(client, false, {Seq(8, 9)});
    Bytes wire = Contents(server.GetCreationChanges());
    // The message has 9 bytes, one of flags and two words. With 7 left, the second word has only
    // two of its four bytes.
    wire.resize(wire.size() - 2);
    CMemoryStream msg;
    Fill(msg, wire);
    client.BeginRead(false, &msg);
    Bytes out(8);
    // The result is not looked at here: what must report the cut is IsReadComplete, the check to
    // make before the values of a block are used.
    client.Read(out.data(), 8);
    EXPECT_FALSE(client.IsReadComplete());
}

TEST(DeltaStateBlock, ReadStringIntoKeepsUpToSizeMinusTwo) {
    const struct {
        int length;
        bool kept;
    } cases[] = {{0, true}, {62, true}, {63, false}, {100, false}};
    // A buffer of 64 takes up to 62 characters. A text of 63 would still fit with its terminator
    // but is refused, and a refused text gives an empty string, not a shortened one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CDeltaStateBlock w;
        w.BeginWrite(false);
        std::string text(std::size_t(c.length), 'q');
        w.WriteString(text.c_str());
        w.Finish();
        CMemoryStream msg;
        Fill(msg, Contents(w.GetUpdateChanges()));
        CDeltaStateBlock r;
        r.BeginRead(false, &msg);
        char buffer[64];
        // The filling contains no terminator, so even the empty result must have been written by
        // the read.
        std::memset(buffer, 'z', sizeof buffer);
        r.ReadStringInto(buffer, 64);
        EXPECT_EQ(std::string(buffer), c.kept ? text : std::string());
        // The text and its terminator are consumed even when the text is refused, so whatever
        // follows stays readable. The count also shows that a string has no flag byte in front.
        EXPECT_EQ(msg.GetPosition(), c.length + 1);
    }
}

TEST(DeltaStateBlock, EmbeddedStreamPrefixesAndLimits) {
    const struct {
        int length;
        int prefix;
    } cases[] = {{0, 1}, {127, 1}, {128, 4}, {100000, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CMemoryStream payload;
        Bytes data(std::size_t(c.length));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7);
        Fill(payload, data);
        CDeltaStateBlock w;
        w.BeginWrite(false);
        w.WriteStream(payload);
        w.Finish();
        Bytes wire = Contents(w.GetCreationChanges());
        ASSERT_EQ(wire.size(), std::size_t(c.prefix + c.length));
        // The low bit of the prefix tells its size. It is 0 in the one-byte form, which holds
        // twice the length, and 1 in the four-byte form, which holds twice the length plus 1, low
        // byte first. A length of 127 gives 254 and still fits one byte; 128 gives 257, sent as 01
        // 01 00 00.
        if (c.prefix == 1)
            EXPECT_EQ(wire[0], c.length * 2);
        else
            EXPECT_EQ(std::uint32_t(wire[0] | wire[1] << 8 | wire[2] << 16 | wire[3] << 24),
                      std::uint32_t(c.length * 2 + 1));
        CMemoryStream msg;
        Fill(msg, wire);
        CDeltaStateBlock r;
        r.BeginRead(false, &msg);
        CMemoryStream got;
        // The target starts out marked bad, so the check below shows that a successful read sets
        // the mark back to good.
        got.SetGood(false);
        ASSERT_TRUE(r.ReadStream(got));
        EXPECT_EQ(Contents(got), data);
        EXPECT_EQ(got.GetPosition(), 0);
        EXPECT_TRUE(got.IsGood());
    }
}

TEST(DeltaStateBlock, EmbeddedStreamRefusals) {
    const struct {
        const char* name;
        Bytes wire;
    } cases[] = {
        {"announces 100001 bytes", Cat({{0x43, 0x0D, 0x03, 0x00}, Bytes(100001, 1)})},
        {"body cut short", {10, 1, 2, 3}},
        {"four-byte prefix cut short", {0x01, 0x02}},
        {"no prefix", {}},
    };
    // The first body is complete, so only the limit of 100000 refuses it: 43 0D 03 00 is 200003,
    // or 2 * 100001 + 1. The second prefix announces 10 / 2 = 5 bytes and 3 follow. The third
    // starts with an odd byte, which calls for four prefix bytes where there are two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryStream msg;
        Fill(msg, c.wire);
        CDeltaStateBlock r;
        r.BeginRead(false, &msg);
        CMemoryStream got;
        EXPECT_FALSE(r.ReadStream(got));
    }
}

// ---------------------------------------------------------------------------
// Typed fields

TEST(DeltaStateBlock, Float16Table) {
    // A code has the sign in its top bit, then seven exponent bits offset by 63, then eight
    // mantissa bits. So -2.5, which is -1.25 * 2^1, has sign 1, exponent 64 and mantissa 0.25 *
    // 256 = 64, together 0xC040. For 2^65 the exponent would be 128, which seven bits cannot hold,
    // and 0 remains.
    const struct {
        std::uint32_t bits;
        std::uint16_t code;
        float back;
    } cases[] = {
        {0x00000000u, 0x0000, 0.0f},
        {0x3F800000u, 0x3F00, 1.0f},
        {0xC0200000u, 0xC040, -2.5f},
        {0x3FFFFFFFu, 0x3F00, 1.0f}, // 1.9999999: the rounding carry is dropped
        {std::bit_cast<std::uint32_t>(std::ldexp(1.0f, 65)), 0x0000, 0.0f}, // exponent wraps
        {std::bit_cast<std::uint32_t>(0.75f), 0x3E80, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const float v = std::bit_cast<float>(c.bits);
        EXPECT_EQ(CDeltaStateBlock::EncodeFloat16(v), c.code);
        EXPECT_EQ(CDeltaStateBlock::DecodeFloat16(c.code), c.back);
    }
    // Below 2^-62 in magnitude: a signed zero or a denormal.
    for (float v : {std::ldexp(1.0f, -63), -std::ldexp(1.5f, -70), std::ldexp(1.0f, -100)}) {
        const float back = CDeltaStateBlock::DecodeFloat16(CDeltaStateBlock::EncodeFloat16(v));
        EXPECT_TRUE(back == 0.0f || std::fpclassify(back) == FP_SUBNORMAL) << v;
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    // Within the range, eight mantissa bits survive.
    EXPECT_EQ(CDeltaStateBlock::DecodeFloat16(CDeltaStateBlock::EncodeFloat16(1000.5f)), 1000.0f);
}

TEST(DeltaStateBlock, Low16OfRoundedIsExactForEveryFiniteValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The result is taken modulo
    // 65536: -1.5 rounds to -2 and gives 65534, and 70000 gives 70000 - 65536 = 4464. A double
    // near 1e30 is a multiple of 65536, so its low bits are 0. NaN and the infinities give 0 as
    // well.
    const struct {
        double v;
        std::uint16_t low;
    } cases[] = {
        {0.0, 0},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, 65534},
        {-1.0, 65535},
        {65535.4, 65535},
        {65536.0, 0},
        {70000.0, 4464},
        {1e30, 0},
        {-1e30, 0},
        {4503599627370499.0, 3}, // 2^52 + 3
        {-4503599627370499.0, 65533},
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDeltaStateBlock::Low16OfRounded(c.v), c.low) << c.v;
}

// Writes one typed value through a block and returns its 16-bit codes and
// what the reader makes of them.
template <typename WriteFn, typename ReadFn>
std::vector<std::uint16_t> TypedRoundTrip(WriteFn write, ReadFn read) {
    CDeltaStateBlock w;
    w.BeginWrite(false);
    write(w);
    w.Finish();
    // The baseline holds the field values without flags, so after a single reset pass it is the
    // plain run of codes.
    Bytes base = Contents(w.GetCreationBaseline());
    std::vector<std::uint16_t> codes;
    // Comparing i + 1 with the size, instead of i with the size minus 1, keeps the unsigned
    // arithmetic from wrapping when nothing was written.
    for (std::size_t i = 0; i + 1 < base.size(); i += 2)
        codes.push_back(static_cast<std::uint16_t>(base[i] | base[i + 1] << 8));
    CDeltaStateBlock r;
    // The reader's baseline has the right length but holds only zeros, so a code other than 0 can
    // reach the reader only through the message.
    WritePass(r, false, {Bytes(base.size(), 0)});
    CMemoryStream msg;
    Fill(msg, Contents(w.GetCreationChanges()));
    r.BeginRead(false, &msg);
    read(r);
    EXPECT_TRUE(r.IsReadComplete());
    return codes;
}

TEST(DeltaStateBlock, CoordAtAndBeyondItsBounds) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The code is (v + 16) * 120.46875 for x and y and (z + 32) * 341.328125 for z, rounded with
    // ties to even and cut to 16 bits. A 0 therefore gives 1927.5 and 1928 in y, but 10922.5 and
    // 10922 in z. The upper bound 528 gives 544 * 120.46875 = 65535. Values past the bounds are
    // not clamped.
    const struct {
        float x, y, z;
        std::uint16_t cx, cy, cz;
    } cases[] = {
        {-16.0f, 0.0f, -32.0f, 0, 1928, 0},
        {528.0f, 100.5f, 160.0f, 65535, 14035, 65535},
        {528.01f, 0.0f, 0.0f, 0, 1928, 10922}, // 65536.2 wraps to 0
        {nan, inf, -inf, 0, 0, 0},
        {1e30f, -1e30f, 1e30f, CDeltaStateBlock::Low16OfRounded(double((1e30f + 16.0f) * 120.46875f)),
         CDeltaStateBlock::Low16OfRounded(double((-1e30f + 16.0f) * 120.46875f)),
         CDeltaStateBlock::Low16OfRounded(double((1e30f + 32.0f) * 341.328125f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        float x = 0, y = 0, z = 0;
        auto codes = TypedRoundTrip([&](CDeltaStateBlock& b) { b.WriteCoord(c.x, c.y, c.z); },
                                    [&](CDeltaStateBlock& b) { b.ReadCoord(x, y, z); });
        ASSERT_EQ(codes.size(), 3u);
        EXPECT_EQ(codes[0], c.cx);
        EXPECT_EQ(codes[1], c.cy);
        EXPECT_EQ(codes[2], c.cz);
        // The comparison is exact, so the reader has to use these very float constants in this
        // order. A written value need not come back unchanged: 0 has code 1928 and reads back as
        // about 0.004.
        EXPECT_EQ(x, float(c.cx) * 0.008300908f - 16.0f);
        EXPECT_EQ(y, float(c.cy) * 0.008300908f - 16.0f);
        EXPECT_EQ(z, float(c.cz) * 0.0029297322f - 32.0f);
    }
    // The wrapped value reads back at the bottom of the range.
    float x = 0, y = 0, z = 0;
    TypedRoundTrip([](CDeltaStateBlock& b) { b.WriteCoord(528.01f, 0, 0); },
                   [&](CDeltaStateBlock& b) { b.ReadCoord(x, y, z); });
    EXPECT_EQ(x, -16.0f);
}

TEST(DeltaStateBlock, Coord2RangeAndFloat16Fields) {
    float x = 0, y = 0;
    auto codes = TypedRoundTrip([](CDeltaStateBlock& b) { b.WriteCoord2(-32.0f, 1056.0f); },
                                [&](CDeltaStateBlock& b) { b.ReadCoord2(x, y); });
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0, 65535}));
    EXPECT_EQ(x, -32.0f);
    // The range of 1088 is split into 65535 steps of about 0.0166, so the tolerance is a little
    // more than one step.
    EXPECT_NEAR(y, 1056.0f, 0.02f);

    const float nan = std::nanf("");
    // The code is 65535 * (v - lo) / (hi - lo), rounded and cut to 16 bits without clamping. For 2
    // in the range 0 to 1 that is 131070 - 65536 = 65534, which reads back just under 1. When lo
    // equals hi the code is 0, so that lo itself comes back.
    const struct {
        float v, lo, hi;
        std::uint16_t code;
        float back;
    } ranges[] = {
        {0.0f, 0.0f, 1.0f, 0, 0.0f},
        {1.0f, 0.0f, 1.0f, 65535, 65535.0f * (1.0f * 0.000015259022f)},
        {2.0f, 0.0f, 1.0f, 65534, 65534.0f * (1.0f * 0.000015259022f)}, // 131070 wraps
        {5.0f, 3.0f, 3.0f, 0, 3.0f},                                    // empty range: lo
        {nan, 0.0f, 1.0f, 0, 0.0f},
        {1e30f, 0.0f, 1.0f, CDeltaStateBlock::Low16OfRounded(double(65535.0f * 1e30f)), 0.0f},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.v);
        float v = -1;
        auto rc = TypedRoundTrip([&](CDeltaStateBlock& b) { b.WriteRange(c.v, c.lo, c.hi); },
                                 [&](CDeltaStateBlock& b) { v = b.ReadRange(c.lo, c.hi); });
        ASSERT_EQ(rc.size(), 1u);
        EXPECT_EQ(rc[0], c.code);
        EXPECT_EQ(v, float(c.code) * ((c.hi - c.lo) * 0.000015259022f) + c.lo);
    }

    float a = 0, b2 = 0, c2 = 0;
    auto f16 = TypedRoundTrip([](CDeltaStateBlock& b) { b.WriteVec3Float16(1.0f, -2.5f, 0.0f); },
                              [&](CDeltaStateBlock& b) { b.ReadVec3Float16(a, b2, c2); });
    EXPECT_EQ(f16, (std::vector<std::uint16_t>{0x3F00, 0xC040, 0x0000}));
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b2, -2.5f);
    EXPECT_EQ(c2, 0.0f);
}

// ---------------------------------------------------------------------------
// Sets

TEST(DeltaStateSet, ResetPassLeavesStreamsEmptyUpdatePassBuildsThem) {
    CDeltaStateSet set;
    set.SetBlockCount(3);
    std::uint32_t values[3] = {1, 2, 3};
    // SelectBlock gives null for clean blocks in an update pass, and these are skipped. A reset
    // pass also hands out blocks that were not marked; without that, block 2 would have no
    // baseline and could not shrink to a single flag later on.
    auto pass = [&](bool update) {
        set.BeginWrite(update);
        for (int n = 0; n < 3; ++n)
            if (CDeltaStateBlock* b = set.SelectBlock(n)) {
                b->Write(&values[n], 4);
                b->Finish();
            }
        set.EndPass();
    };
    pass(false);
    EXPECT_EQ(set.GetCreationStream().GetSize(), 0);
    EXPECT_EQ(set.GetUpdateStream().GetSize(), 0);
    EXPECT_EQ(set.GetDirtyMask(), 0);
    EXPECT_EQ(set.GetMode(), CDeltaStateSet::kIdle);

    values[1] = 0x11223344;
    set.MarkDirty(1);
    pass(true);
    const Bytes block1 = {0x00, 0x44, 0x33, 0x22, 0x11};
    // The mask comes first as two bytes, low byte first, and 0x02 names block 1. The changes of
    // the named blocks follow: here one flag byte and the whole word, in the byte order it has in
    // memory.
    EXPECT_EQ(Contents(set.GetUpdateStream()), Cat({{0x02, 0x00}, block1}));
    EXPECT_EQ(Contents(set.GetCreationStream()), Cat({{0x02, 0x00}, block1}));

    // Block 2 dirty but unchanged: the creation stream still lists block 1.
    set.MarkDirty(2);
    pass(true);
    EXPECT_EQ(Contents(set.GetUpdateStream()), Bytes({0x04, 0x00, 0x01}));
    EXPECT_EQ(Contents(set.GetCreationStream()), Cat({{0x06, 0x00}, block1, {0x01}}));
    // The creation mask collects the blocks marked since the reset, 0x2 and 0x4 together, while
    // the update mask tells only what the last pass sent.
    EXPECT_EQ(set.GetCreationMask(), 0x6);
    EXPECT_EQ(set.GetLastUpdateMask(), 0x4);

    // A pass with nothing dirty keeps the creation stream and sends an empty mask.
    pass(true);
    EXPECT_EQ(Contents(set.GetUpdateStream()), Bytes({0x00, 0x00}));
    EXPECT_EQ(set.GetCreationMask(), 0x6);
}

// The creation stream is put together when asked for: asked after any run of
// passes, it is the one a set asking after every pass holds.
TEST(DeltaStateSet, CreationStreamAskedLateEqualsOneAskedEveryPass) {
    std::mt19937 rng(9);
    CDeltaStateSet eager, late;
    eager.SetBlockCount(5);
    late.SetBlockCount(5);
    std::vector<Bytes> fields(5, Bytes(7, 0));
    auto pass = [&](CDeltaStateSet& set, bool update) {
        set.BeginWrite(update);
        for (int n = 0; n < 5; ++n)
            if (CDeltaStateBlock* b = set.SelectBlock(n)) {
                b->Write(fields[std::size_t(n)].data(), 4);
                b->Write(fields[std::size_t(n)].data() + 4, 3);
                b->Finish();
            }
        set.EndPass();
    };
    pass(eager, false);
    pass(late, false);
    int asked = 0;
    for (int i = 0; i < 300; ++i) {
        // A block is changed with a chance of one in four. The new byte can happen to equal the
        // old one, so blocks marked without a change are covered too.
        for (int n = 0; n < 5; ++n)
            if (rng() % 4 == 0) {
                fields[std::size_t(n)][rng() % 7] = static_cast<std::uint8_t>(rng());
                eager.MarkDirty(n);
                late.MarkDirty(n);
            }
        pass(eager, true);
        pass(late, true);
        // The eager set is asked after each pass and the late one in about one pass of seven, so
        // several passes can pile up before the late set has to answer.
        const Bytes every = Contents(eager.GetCreationStream());
        ASSERT_EQ(Contents(eager.GetUpdateStream()), Contents(late.GetUpdateStream())) << i;
        if (rng() % 7 == 0) {
            ++asked;
            ASSERT_EQ(Contents(late.GetCreationStream()), every) << i;
            // Asked twice: the same.
            ASSERT_EQ(Contents(late.GetCreationStream()), every) << i;
        }
        if (i == 150) {
            // A reset pass empties it at once.
            pass(eager, false);
            pass(late, false);
            EXPECT_EQ(late.GetCreationStream().GetSize(), 0);
            EXPECT_EQ(eager.GetCreationStream().GetSize(), 0);
        }
    }
    // One pass in 300 / 7 gives about 43 questions. The bound guards against a run in which the
    // late stream is hardly ever compared.
    EXPECT_GT(asked, 20);
}

TEST(DeltaStateSet, SelectBlockAnswersNoneForCleanOrForeignBlocks) {
    CDeltaStateSet set;
    set.SetBlockCount(2);
    EXPECT_EQ(set.SelectBlock(0), nullptr); // idle
    set.BeginWrite(true);
    // Marks made after BeginWrite count in the pass that is under way: block 1 is handed out
    // below, while block 0 stays clean.
    set.MarkDirty(1);
    set.MarkDirty(5); // not owned: ignored
    EXPECT_EQ(set.SelectBlock(0), nullptr);
    EXPECT_NE(set.SelectBlock(1), nullptr);
    EXPECT_EQ(set.SelectBlock(5), nullptr);
    EXPECT_EQ(set.SelectBlock(-1), nullptr);
    EXPECT_EQ(set.GetDirtyMask(), 0x2);
}

TEST(DeltaStateSet, MaskNamingABlockNotOwnedFailsTheRead) {
    const struct {
        const char* name;
        Bytes wire;
        bool ok;
    } cases[] = {
        {"owned blocks", {0x03, 0x00}, true},
        {"block 2 of two", {0x04, 0x00}, false},
        {"block 15 of two", {0x00, 0x80}, false},
        {"mask cut short", {0x01}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDeltaStateSet set;
        set.SetBlockCount(2);
        CMemoryStream msg;
        Fill(msg, c.wire);
        // BeginRead judges the mask alone: the first case succeeds although no block data follow.
        // Bits count from the low byte, so 0x80 in the second byte names block 15. After a refusal
        // the set is idle again, a mode in which SelectBlock hands out nothing.
        EXPECT_EQ(set.BeginRead(true, msg), c.ok);
        EXPECT_EQ(set.GetMode(), c.ok ? CDeltaStateSet::kUpdateRead : CDeltaStateSet::kIdle);
        set.EndPass();
    }
}

// A replicated object of four blocks with fields of assorted widths,
// changed at random; a client joins at a random pass.
struct Model {
    static constexpr int kBlocks = 4;
    std::vector<std::vector<Bytes>> fields; // block -> fields

    explicit Model(std::mt19937& rng) {
        // Each row gives the field widths of one block, and 0 stands for no field. They cover
        // fields shorter than a word, fields of whole words and one of 5 bytes, a word with a byte
        // left over.
        const int widths[kBlocks][4] = {{24, 0, 0, 0}, {12, 0, 0, 0}, {1, 12, 16, 0}, {2, 3, 5, 8}};
        fields.resize(kBlocks);
        for (int b = 0; b < kBlocks; ++b)
            for (int w : widths[b])
                if (w > 0) {
                    Bytes f(static_cast<std::size_t>(w), 0);
                    for (auto& x : f)
                        x = static_cast<std::uint8_t>(rng());
                    fields[std::size_t(b)].push_back(f);
                }
    }

    void Write(CDeltaStateSet& set, bool update) {
        set.BeginWrite(update);
        for (int b = 0; b < kBlocks; ++b)
            if (CDeltaStateBlock* block = set.SelectBlock(b)) {
                // The wire carries neither field numbers nor lengths, so Read below has to ask for
                // the same widths in the same order.
                for (const Bytes& f : fields[std::size_t(b)])
                    block->Write(f.data(), static_cast<int>(f.size()));
                block->Finish();
            }
        set.EndPass();
    }

    bool Read(CDeltaStateSet& set, bool update, CMemoryStream& msg) {
        // A refused mask leaves the set idle, so there is no pass to end here.
        if (!set.BeginRead(update, msg))
            return false;
        bool ok = true;
        for (int b = 0; b < kBlocks; ++b)
            if (CDeltaStateBlock* block = set.SelectBlock(b)) {
                // The read stands to the left of the && so that it runs even after an earlier
                // failure; with ok first, later fields would be skipped.
                for (Bytes& f : fields[std::size_t(b)])
                    ok = block->Read(f.data(), static_cast<int>(f.size())) && ok;
                ok = block->IsReadComplete() && ok;
                block->Finish();
            }
        set.EndPass();
        return ok;
    }
};

// A set that codes the creation side only when asked gives the same bytes as
// one that codes it in every pass, whatever the blocks hold: fields of every
// length, raw items between them, fields that grow past the creation
// baseline, more items than are noted, reset passes, a read into the block,
// and the setting switched off midway. The creation stream is asked for at
// random passes, and single blocks' creation changes directly.
TEST(DeltaStateSet, CreationCodedOnDemandGivesTheSameBytes) {
    struct Item {
        bool raw;
        Bytes bytes;
    };
    constexpr int kBlocks = 4;
    for (unsigned seed : {3u, 17u, 99u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        CDeltaStateSet eager, lazy;
        eager.SetBlockCount(kBlocks);
        lazy.SetCreationOnDemand(true);
        lazy.SetBlockCount(kBlocks);
        std::vector<std::vector<Item>> blocks(kBlocks);
        const auto randomItem = [&] {
            Item item;
            item.raw = rng() % 4 == 0;
            // An item has 1 to 13 bytes and is never empty, because the changes below take a
            // remainder by its size. The lengths include parts of a word, whole words and words
            // with bytes left over.
            item.bytes.resize(1 + rng() % 13);
            for (std::uint8_t& b : item.bytes)
                b = static_cast<std::uint8_t>(rng());
            return item;
        };
        for (auto& items : blocks)
            for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i)
                items.push_back(randomItem());
        const auto pass = [&](CDeltaStateSet& set, bool update) {
            set.BeginWrite(update);
            for (int n = 0; n < kBlocks; ++n)
                if (CDeltaStateBlock* b = set.SelectBlock(n)) {
                    for (const Item& item : blocks[std::size_t(n)])
                        if (item.raw)
                            b->WriteRaw(item.bytes.data(), int(item.bytes.size()));
                        else
                            b->Write(item.bytes.data(), int(item.bytes.size()));
                    b->Finish();
                }
            set.EndPass();
        };
        pass(eager, false);
        pass(lazy, false);
        int asked = 0, grown = 0, many = 0;
        for (int i = 0; i < 400; ++i) {
            for (int n = 0; n < kBlocks; ++n) {
                if (rng() % 3 != 0)
                    continue;
                std::vector<Item>& items = blocks[std::size_t(n)];
                // The first four cases reshape the block with a chance of one in eight each; the
                // other half of the draws at most changes bytes in place.
                switch (rng() % 8) {
                case 0: // a new item at the end: past the creation baseline
                    items.push_back(randomItem());
                    ++grown;
                    break;
                case 1: // a field made longer
                    items[rng() % items.size()].bytes.push_back(static_cast<std::uint8_t>(rng()));
                    ++grown;
                    break;
                case 2: // more items than are noted
                    while (items.size() <= std::size_t(CDeltaStateBlock::kMaxNotedItems))
                        items.push_back(randomItem());
                    ++many;
                    break;
                case 3: // back to a few, shorter items
                    // At least one item stays, and the loop below leaves each at least one byte,
                    // so the remainders by size remain valid in later passes.
                    items.resize(std::min<std::size_t>(items.size(), 1 + rng() % 3));
                    for (Item& item : items)
                        item.bytes.resize(1 + rng() % item.bytes.size());
                    break;
                default: // a few bytes changed, or none
                    for (Item& item : items)
                        if (rng() % 2)
                            item.bytes[rng() % item.bytes.size()] = static_cast<std::uint8_t>(rng());
                    break;
                }
                eager.MarkDirty(n);
                lazy.MarkDirty(n);
            }
            // About one pass in 50 is a reset. Creation work that the lazy set still had left from
            // before must not show in its results afterwards.
            const bool reset = rng() % 50 == 0;
            pass(eager, !reset);
            pass(lazy, !reset);
            ASSERT_EQ(Contents(lazy.GetUpdateStream()), Contents(eager.GetUpdateStream())) << i;
            // Asking in only one pass of five leaves the lazy set with changes from several
            // passes, and with reshaped items, when it has to answer.
            if (rng() % 5 == 0) {
                ++asked;
                ASSERT_EQ(Contents(lazy.GetCreationStream()), Contents(eager.GetCreationStream())) << i;
            }
            if (rng() % 11 == 0) {
                const int n = int(rng() % kBlocks);
                // This path asks a single block directly, so its creation side has to be right
                // without the set's stream being requested for this check.
                ASSERT_EQ(Contents(lazy.GetBlock(n).GetCreationChanges()),
                          Contents(eager.GetBlock(n).GetCreationChanges()))
                    << i << " block " << n;
                ASSERT_EQ(Contents(lazy.GetBlock(n).GetCreationBaseline()),
                          Contents(eager.GetBlock(n).GetCreationBaseline()))
                    << i << " block " << n;
            }
            // The running baselines are compared after every pass, since putting off the creation
            // side must not delay them.
            for (int n = 0; n < kBlocks; ++n)
                ASSERT_EQ(Contents(lazy.GetBlock(n).GetRunningBaseline()),
                          Contents(eager.GetBlock(n).GetRunningBaseline()))
                    << i << " block " << n;
        }
        // In 400 passes about one block in three of the four is changed, some 533 in all, and an
        // eighth of these, about 67, reach case 2. The bounds lie well below such figures and fail
        // if a case stops occurring.
        EXPECT_GT(asked, 40);
        EXPECT_GT(grown, 20);
        EXPECT_GT(many, 10);

        // A read into a block with its creation side still left codes it
        // first. One short field each: within every creation baseline.
        for (auto& items : blocks)
            items.assign(1, Item{false, Bytes{0x5A}});
        // All blocks are marked so that the mask of the update names block 0; otherwise
        // SelectBlock would give null for it in the read below.
        for (int n = 0; n < kBlocks; ++n) {
            eager.MarkDirty(n);
            lazy.MarkDirty(n);
        }
        pass(eager, true);
        pass(lazy, true);
        ASSERT_TRUE(lazy.GetBlock(0).IsCreationPending());
        CMemoryStream update;
        update.CopyFrom(eager.GetUpdateStream());
        ASSERT_TRUE(lazy.BeginRead(true, update));
        CDeltaStateBlock* read = lazy.SelectBlock(0);
        ASSERT_NE(read, nullptr);
        // No field has been read yet, so the creation side must already be coded by the time the
        // block is handed out for reading.
        EXPECT_FALSE(lazy.GetBlock(0).IsCreationPending());
        read->Finish();
        lazy.EndPass();
        EXPECT_EQ(Contents(lazy.GetBlock(0).GetCreationChanges()),
                  Contents(eager.GetBlock(0).GetCreationChanges()));

        // Switched off with a creation side left: coded then, and every pass after.
        for (int n = 0; n < kBlocks; ++n) {
            eager.MarkDirty(n);
            lazy.MarkDirty(n);
        }
        pass(eager, true);
        pass(lazy, true);
        lazy.SetCreationOnDemand(false);
        // The switch itself must settle every block, with no further pass and no request for the
        // stream in between.
        for (int n = 0; n < kBlocks; ++n)
            EXPECT_FALSE(lazy.GetBlock(n).IsCreationPending());
        EXPECT_EQ(Contents(lazy.GetCreationStream()), Contents(eager.GetCreationStream()));
        lazy.MarkDirty(1);
        eager.MarkDirty(1);
        pass(eager, true);
        pass(lazy, true);
        // Nobody has asked for the creation side since this pass, so the pass itself must have
        // coded it.
        EXPECT_FALSE(lazy.GetBlock(1).IsCreationPending());
        EXPECT_EQ(Contents(lazy.GetCreationStream()), Contents(eager.GetCreationStream()));
    }
}

TEST(DeltaStateSet, ClientJoiningAtRandomPassFollowsTheServerExactly) {
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Model server(rng);
        // The copy is taken before any change. Creation changes are measured from the values of
        // the server's reset pass, so a client that joins later must start from exactly these.
        const Model initial = server;
        CDeltaStateSet serverSet;
        serverSet.SetBlockCount(Model::kBlocks);
        server.Write(serverSet, false);

        // The pass to join at lies between 0 and 199, inside the loop below, so the client joins
        // in every run.
        const int join = int(rng() % 200);
        Model client = initial;
        CDeltaStateSet clientSet;
        clientSet.SetBlockCount(Model::kBlocks);
        bool joined = false;

        for (int pass = 0; pass < 200; ++pass) {
            // Random changes: some words, some whole fields, some blocks marked without change.
            for (int b = 0; b < Model::kBlocks; ++b) {
                if (rng() % 3 != 0)
                    continue;
                for (Bytes& f : server.fields[std::size_t(b)])
                    if (rng() % 2)
                        f[rng() % f.size()] = static_cast<std::uint8_t>(rng());
                serverSet.MarkDirty(b);
            }
            server.Write(serverSet, true);

            CMemoryStream msg;
            if (!joined && pass == join) {
                // The client builds the object from its creation values, resets, reads creation.
                client.Write(clientSet, false);
                msg.CopyFrom(serverSet.GetCreationStream());
                // The false selects the creation baseline, which the client's reset pass has just
                // filled with the initial values.
                ASSERT_TRUE(client.Read(clientSet, false, msg));
                joined = true;
            } else if (joined) {
                msg.CopyFrom(serverSet.GetUpdateStream());
                // From here on the client reads the update of each pass, even one that names no
                // block. A missed update would leave its running baseline behind the server's.
                ASSERT_TRUE(client.Read(clientSet, true, msg));
            }
            if (joined) {
                // Bytes left over would mean that the two sides disagree about the layout, even if
                // the values happened to match.
                ASSERT_EQ(msg.GetPosition(), msg.GetSize());
                for (int b = 0; b < Model::kBlocks; ++b) {
                    // The baselines are compared besides the fields because the next update is
                    // decoded from them; a difference here might otherwise show only passes later.
                    ASSERT_EQ(Contents(clientSet.GetBlock(b).GetRunningBaseline()),
                              Contents(serverSet.GetBlock(b).GetRunningBaseline()))
                        << "pass " << pass << " block " << b;
                    ASSERT_EQ(client.fields[std::size_t(b)], server.fields[std::size_t(b)]);
                }
            }
        }
        EXPECT_TRUE(joined);
    }
}

} // namespace
