/*
 * Tests the stream classes: the growth, gaps and bit packing of CMemoryStream, the value, string,
 * block, signature and delta formats shared through the stream base, and CFileStream on real files
 * in a temporary directory. A typical test fills a stream, rewinds it, reads it back and compares
 * the bytes, the position and the good flag. That flag goes false on a short read or bad input and
 * stays so until Clear. Formats are pinned by literal byte lists as well as by round trips, so a
 * change made alike to the writer and the reader still fails.
 */
#include "foundation/stream.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream that holds nothing may have a null buffer, which becomes an empty vector here.
Bytes Contents(CMemoryStream& s) {
    const std::uint8_t* p = s.GetBuffer();
    return p ? Bytes(p, p + s.GetSize()) : Bytes();
}

void Fill(CMemoryStream& s, const Bytes& bytes) {
    s.Clear();
    if (!bytes.empty())
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
    s.Seek(0);
}

// Neighbouring bytes differ by 31 modulo 256, and as 31 is odd all 256 values occur before the
// pattern repeats, so a shifted or swapped copy shows. Seed 3 gives 3, 34, 65 and so on.
Bytes Pattern(int n, int seed) {
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
    return b;
}

TEST(MemoryStream, NewStreamReadsEmptyAndZeroFills) {
    CMemoryStream s;
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_TRUE(s.IsGood());
    EXPECT_EQ(s.GetVersion(), 2000000000);
    // The nines show that Read clears the part of the buffer it cannot fill.
    std::uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_FALSE(s.IsGood());
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
}

TEST(MemoryStream, ShortReadDeliversWhatIsThereAndZerosTheRest) {
    CMemoryStream s;
    Fill(s, {1, 2, 3});
    // Two bytes are left from here, so a read of four returns 2, puts zeros in the other two
    // places and stops at the end of the data.
    s.Seek(1);
    std::uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(s.Read(buf, 4), 2);
    EXPECT_FALSE(s.IsGood());
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{2, 3, 0, 0}));
    EXPECT_EQ(s.GetPosition(), 3);
}

TEST(MemoryStream, WriteGrowthDoublesCapacity) {
    CMemoryStream s;
    Bytes ten(10, 1), fifteen(15, 2);
    // Both capacities are twice the sum of the old capacity and the bytes written: 2 * (0 + 10) =
    // 20, then 2 * (20 + 15) = 70. The second Write returns the running total of 25, not its own
    // 15 bytes.
    EXPECT_EQ(s.Write(ten.data(), 10), 10);
    EXPECT_EQ(s.GetCapacity(), 20);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_EQ(s.Write(fifteen.data(), 15), 25);
    EXPECT_EQ(s.GetCapacity(), 70);
    EXPECT_EQ(s.GetSize(), 25);
}

TEST(MemoryStream, WriteAfterFarSeekGrowsEnoughAndZeroesTheGap) {
    struct Case {
        int first, seek, second;
    };
    // After four bytes the capacity is 8, and growing by the doubling rule for three more gives
    // 22, far below the 103 needed after a seek to 100. The seek to 19 passes the capacity of 20
    // by a few bytes, and the seek to 15 stays inside it, where only the gap has to be cleared.
    for (Case c : {Case{4, 100, 3}, Case{0, 5000, 1}, Case{10, 19, 4}, Case{10, 15, 2}}) {
        SCOPED_TRACE(c.seek);
        CMemoryStream s;
        Bytes a(static_cast<std::size_t>(c.first), 0xAA), b(static_cast<std::size_t>(c.second), 0xBB);
        if (c.first)
            s.Write(a.data(), c.first);
        s.Seek(c.seek);
        s.Write(b.data(), c.second);
        ASSERT_EQ(s.GetSize(), c.seek + c.second);
        ASSERT_GE(s.GetCapacity(), s.GetSize());
        Bytes expect(static_cast<std::size_t>(c.seek + c.second), 0);
        std::fill(expect.begin(), expect.begin() + c.first, 0xAA);
        std::fill(expect.begin() + c.seek, expect.end(), 0xBB);
        EXPECT_EQ(Contents(s), expect);
    }
}

TEST(MemoryStream, GapAfterShrinkIsZeroedNotStale) {
    CMemoryStream s;
    Bytes old(50, 0x77);
    s.Write(old.data(), 50);
    // Bytes 10 to 29 held 0x77 before the shrink. The write at 30 brings them back inside the
    // size, and they must then read as zeros.
    s.SetSize(10);
    s.Seek(30);
    std::uint8_t one = 1;
    s.Write(&one, 1);
    Bytes got = Contents(s);
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(Bytes(got.begin() + 10, got.begin() + 30), Bytes(20, 0));
    EXPECT_EQ(got[30], 1);
}

TEST(MemoryStream, SetSizeKeepsDataAndGrowsByHalf) {
    CMemoryStream s;
    Bytes d = Pattern(8, 3);
    s.Write(d.data(), 8); // capacity 16
    s.SetSize(100);
    // The new size, half of it as reserve, and the old capacity of 16. SetSize also moves the
    // position back to 0.
    EXPECT_EQ(s.GetCapacity(), 100 + 50 + 16);
    EXPECT_EQ(s.GetSize(), 100);
    EXPECT_EQ(s.GetPosition(), 0);
    Bytes got = Contents(s);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 8), d);
    EXPECT_EQ(Bytes(got.begin() + 8, got.end()), Bytes(92, 0));
}

// Unlike SetSize, Resize adds no reserve: the capacity is the size asked for.
TEST(MemoryStream, ResizeAllocatesExactly) {
    CMemoryStream s;
    s.Resize(37);
    EXPECT_EQ(s.GetCapacity(), 37);
    EXPECT_EQ(s.GetSize(), 37);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(MemoryStream, ClearResetsEverything) {
    CMemoryStream s;
    s.Write("abc", 3);
    std::uint8_t b[8];
    // The write left the position at the end, so this read comes up short and clears the good
    // flag, giving Clear a failure to reset.
    s.Read(b, 8);
    s.Clear();
    EXPECT_TRUE(s.IsGood());
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetCapacity(), 0);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(MemoryStream, NegativeSeekIsRefused) {
    CMemoryStream s;
    Fill(s, {1, 2, 3});
    // The seek does not move the position but does mark the stream as failed, so a caller can
    // notice it through IsGood.
    s.Seek(-5);
    EXPECT_FALSE(s.IsGood());
    EXPECT_EQ(s.GetPosition(), 0);
}

// The first bit reserves a byte and later bits fill it from the lowest upwards, so 1, 0, 1 gives
// 0x05. The integer goes behind that byte, although the byte is not yet full.
TEST(MemoryStream, BitsThenIntegerLayout) {
    CMemoryStream s;
    s.WriteBit(true);
    s.WriteBit(false);
    s.WriteBit(true);
    s.WriteInt32(7);
    // Stores the bits still pending, so that the buffer is complete when it is compared.
    s.FlushBits();
    EXPECT_EQ(Contents(s), (Bytes{0x05, 0x07, 0x00, 0x00, 0x00}));
    s.Seek(0);
    EXPECT_TRUE(s.ReadBit());
    EXPECT_FALSE(s.ReadBit());
    EXPECT_TRUE(s.ReadBit());
    EXPECT_EQ(s.ReadInt32(), 7);
    EXPECT_TRUE(s.IsGood());
}

// The first eight bits fill one byte, 0x55. The ninth needs a new one, which is reserved where the
// stream stands by then, behind EE 34 12. Reading has to mix bits and whole values in the same
// order as writing did.
TEST(MemoryStream, NinthBitReservesSecondByteAfterInterleavedBytes) {
    CMemoryStream s;
    for (int i = 0; i < 8; ++i)
        s.WriteBit(i % 2 == 0); // 0b01010101
    s.WriteUInt8(0xEE);
    s.WriteUInt16(0x1234);
    s.WriteBit(true);
    s.FlushBits();
    EXPECT_EQ(Contents(s), (Bytes{0x55, 0xEE, 0x34, 0x12, 0x01}));
    s.Seek(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.ReadBit(), i % 2 == 0);
    EXPECT_EQ(s.ReadUInt8(), 0xEE);
    EXPECT_EQ(s.ReadUInt16(), 0x1234);
    EXPECT_TRUE(s.ReadBit());
}

TEST(MemoryStream, SeekStoresPendingBits) {
    CMemoryStream s;
    s.WriteBit(false);
    s.WriteBit(true);
    // No FlushBits here: Seek itself must store the pending bits, or the byte 0x02 would be
    // missing.
    s.Seek(0);
    EXPECT_EQ(Contents(s), (Bytes{0x02}));
}

TEST(Stream, LittleEndianValues) {
    CMemoryStream s;
    s.WriteInt32(-2);
    s.WriteUInt16(0xBEEF);
    s.WriteFloat(1.0f);
    s.WriteInt8(-1);
    // In order: -2 in four bytes, 0xBEEF in two, 1.0f as 0x3F800000 in four, and -1 in one, each
    // with its low byte first.
    EXPECT_EQ(Contents(s), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0x00, 0x00, 0x80, 0x3F, 0xFF}));
    s.Seek(0);
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadUInt16(), 0xBEEF);
    EXPECT_EQ(s.ReadFloat(), 1.0f);
    EXPECT_EQ(s.ReadInt8(), -1);
    EXPECT_TRUE(s.IsGood());
    // All eleven bytes are used up, so this read gives 0 and only the good flag tells it from a
    // stored zero.
    EXPECT_EQ(s.ReadInt32(), 0);
    EXPECT_FALSE(s.IsGood());
}

TEST(Stream, ReadStringCases) {
    struct Case {
        Bytes data;
        int size;
        std::string text;
        int consumed;
    };
    const Case cases[] = {
        {{'a', 'b', 0, 'c'}, 8, "ab", 3},
        {{'a', 'b', 'c', 'd', 0}, 4, "abc", 4}, // fills the buffer: last character lost, still consumed
        {{'x', 'y'}, 1, "", 1},                 // size 1 consumes one byte
        {{'x', 'y'}, 8, "xy", 2},               // end of data acts as the terminator
        {{0, 'z'}, 8, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMemoryStream s;
        Fill(s, c.data);
        // Filled with '#', so it takes a zero written by ReadString to end the text.
        std::vector<char> buf(static_cast<std::size_t>(c.size), '#');
        s.ReadString(buf.data(), c.size);
        EXPECT_EQ(std::string(buf.data()), c.text);
        EXPECT_EQ(s.GetPosition(), c.consumed);
    }
}

TEST(Stream, ReadStringSizeBelowOneDoesNothing) {
    CMemoryStream s;
    Fill(s, {'a', 0});
    char c = '#';
    // With size 0 there is no place even for the closing zero, so neither the buffer nor the
    // position may change.
    s.ReadString(&c, 0);
    EXPECT_EQ(c, '#');
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(Stream, CStringRoundTrip) {
    CMemoryStream s;
    s.WriteCString("hello");
    s.WriteUInt8('x');
    EXPECT_EQ(Contents(s), (Bytes{'h', 'e', 'l', 'l', 'o', 0, 'x'}));
    s.Seek(0);
    EXPECT_EQ(s.ReadCString(), "hello");
    EXPECT_EQ(s.ReadCString(), "x"); // stops at the end of the data
}

// The prefix holds twice the length, and its lowest bit tells the reader which form it is. Up to
// 30000 the bit is clear and the prefix takes 16 bits: 5 is stored as 10. Above that the bit is
// set and it takes 32 bits: 30001 is stored as 60003, or 63 EA 00 00.
TEST(Stream, BlockPrefixCoding) {
    struct Case {
        int length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {5, {0x0A, 0x00}},
        {30000, {0x60, 0xEA}},             // 60,000 in 16 bits
        {30001, {0x63, 0xEA, 0x00, 0x00}}, // 60,003 in 32 bits
        {70000, {0xE1, 0x22, 0x02, 0x00}}, // 140,001
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CMemoryStream src, out, back;
        Bytes body = Pattern(c.length, 7);
        if (c.length)
            src.Write(body.data(), c.length);
        out.WriteBlock(src);
        Bytes all = Contents(out);
        ASSERT_EQ(all.size(), c.prefix.size() + body.size());
        EXPECT_EQ(Bytes(all.begin(), all.begin() + static_cast<long>(c.prefix.size())), c.prefix);
        out.Seek(0);
        EXPECT_TRUE(out.ReadBlock(back));
        EXPECT_TRUE(out.IsGood());
        EXPECT_EQ(back.GetPosition(), 0);
        EXPECT_EQ(Contents(back), body);
    }
}

TEST(Stream, ReadBlockRefusesTruncatedInput) {
    struct Case {
        const char* what;
        Bytes data;
    };
    // 0x0A announces five bytes of which three are there. 0x63 has its lowest bit set, so two more
    // prefix bytes are needed. Four bytes of 0xFF announce 2^31 - 1 bytes with two present.
    const Case cases[] = {
        {"empty", {}},
        {"half prefix", {0x0A}},
        {"long prefix cut", {0x63, 0xEA}},
        {"body short", {0x0A, 0x00, 1, 2, 3}},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStream in, target;
        target.Write("old", 3);
        Fill(in, c.data);
        EXPECT_FALSE(in.ReadBlock(target));
        EXPECT_FALSE(in.IsGood());
        // A failed ReadBlock leaves the target empty; its earlier content is not kept.
        EXPECT_EQ(target.GetSize(), 0);
    }
}

TEST(Stream, SignatureVersionRange) {
    const int magic = 0x4D4F5256;
    struct Case {
        int version;
        bool ok;
    };
    for (Case c : {Case{65, false}, Case{66, true}, Case{90, true}, Case{113, true}, Case{114, false},
                   Case{-1, false}}) {
        SCOPED_TRACE(c.version);
        CMemoryStream s;
        s.WriteSignature(magic, c.version);
        EXPECT_EQ(s.GetVersion(), c.version);
        CMemoryStream r;
        // CopyFrom takes the bytes but not the version, so r keeps the default until ReadSignature
        // accepts a version between 66 and 113, both included.
        r.CopyFrom(s);
        EXPECT_EQ(r.GetVersion(), 2000000000);
        EXPECT_EQ(r.ReadSignature(magic, 113, 66), c.ok);
        EXPECT_EQ(r.GetVersion(), c.ok ? c.version : 2000000000);
    }
    CMemoryStream wrong;
    // Version 80 lies within the range, so it is the signature value that is refused, and the
    // version set beforehand stays.
    wrong.WriteSignature(magic + 1, 80);
    wrong.Seek(0);
    wrong.SetVersion(5);
    EXPECT_FALSE(wrong.ReadSignature(magic, 113, 66));
    EXPECT_EQ(wrong.GetVersion(), 5);
}

TEST(Stream, TaggedBlockLayoutAndSearch) {
    CMemoryStream file, a, b;
    a.Write("AB", 2);
    b.Write("xyz", 3);
    file.WriteTaggedBlock(10, a);
    file.WriteTaggedBlock(20, b);
    // Each block is a tag, a length and the body. The stored length is one more than the body's
    // size: 3 for "AB", 4 for "xyz".
    EXPECT_EQ(Contents(file),
              (Bytes{10, 0, 0, 0, 3, 0, 0, 0, 'A', 'B', 20, 0, 0, 0, 4, 0, 0, 0, 'x', 'y', 'z'}));

    CMemoryStream found;
    // The writes left the file at its end and block 10 is found after block 20, so the search
    // covers the file from its start and not from the current position.
    EXPECT_TRUE(file.FindTaggedBlock(20, found));
    EXPECT_TRUE(file.IsReading());
    EXPECT_FALSE(found.IsReading());
    EXPECT_EQ(found.GetPosition(), 0);
    EXPECT_EQ(Contents(found), (Bytes{'x', 'y', 'z'}));
    EXPECT_TRUE(file.FindTaggedBlock(10, found));
    EXPECT_EQ(Contents(found), (Bytes{'A', 'B'}));
    EXPECT_FALSE(file.FindTaggedBlock(30, found));
    EXPECT_EQ(found.GetSize(), 0);
}

TEST(Stream, TaggedBlockRefusesBadLengths) {
    struct Case {
        const char* what;
        Bytes data;
    };
    // A stored length of zero is refused because even an empty body is stored as 1. In "body
    // short" the length 5 announces four bytes and two are there.
    const Case cases[] = {
        {"no header", {}},
        {"tag only", {1, 0, 0, 0}},
        {"length cut", {1, 0, 0, 0, 2, 0}},
        {"length zero", {1, 0, 0, 0, 0, 0, 0, 0, 'a'}},
        {"length negative", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"body short", {1, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'}},
        {"length huge", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStream in, target;
        target.Write("old", 3);
        Fill(in, c.data);
        std::int32_t tag = 77;
        EXPECT_FALSE(in.ReadTaggedBlock(tag, target));
        EXPECT_FALSE(in.IsGood());
        EXPECT_EQ(target.GetSize(), 0);
        // The tag is handed out only when the whole block was read, even if its own four bytes
        // were present.
        EXPECT_EQ(tag, 77);
        CMemoryStream found;
        EXPECT_FALSE(in.FindTaggedBlock(1, found));
        EXPECT_EQ(found.GetSize(), 0);
    }
}

TEST(Stream, TaggedBlockEmptyBody) {
    CMemoryStream in, target;
    // The stored length 1 stands for a body of 0 bytes.
    Fill(in, {9, 0, 0, 0, 1, 0, 0, 0});
    std::int32_t tag = 0;
    EXPECT_TRUE(in.ReadTaggedBlock(tag, target));
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(target.GetSize(), 0);
}

// A delta alternates a count of equal bytes with a count of new bytes followed by those bytes.
// Changing the first of five bytes to 9 gives 0, 1, 9, 4, 0: none equal, one new, four equal, none
// new.
TEST(Stream, DeltaByteVectors) {
    struct Case {
        const char* what;
        Bytes base, current, delta;
    };
    Bytes equal600 = Pattern(600, 1);
    Bytes first = {1, 2, 3, 4, 5};
    Bytes firstChanged = {9, 2, 3, 4, 5};
    Bytes allNew(300, 0), allOld(300, 1);
    // A count is one byte, so 300 new bytes are split into 255 and 45, with an equal count of 0 in
    // front of each part and one more at the end.
    Bytes allNewDelta;
    allNewDelta.push_back(0);
    allNewDelta.push_back(255);
    allNewDelta.insert(allNewDelta.end(), 255, 0);
    allNewDelta.push_back(0);
    allNewDelta.push_back(45);
    allNewDelta.insert(allNewDelta.end(), 45, 0);
    allNewDelta.push_back(0);
    const Case cases[] = {
        {"empty", {}, {}, {0, 0}},
        {"equal 600", equal600, equal600, {255, 0, 255, 0, 90, 0}},
        {"first byte differs", first, firstChanged, {0, 1, 9, 4, 0}},
        {"last byte differs", first, {1, 2, 3, 4, 7}, {4, 1, 7, 0}},
        {"all differ beyond 255", allOld, allNew, allNewDelta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStream base, current, delta, rebuilt;
        Fill(base, c.base);
        Fill(current, c.current);
        delta.WriteDelta(base, current);
        EXPECT_EQ(Contents(delta), c.delta);
        // WriteDelta leaves the position behind its last byte, so the delta is rewound before it
        // is applied.
        delta.Seek(0);
        EXPECT_TRUE(rebuilt.ApplyDelta(base, delta));
        EXPECT_EQ(Contents(rebuilt), c.current);
    }
}

// A delta describes buffers of equal size; for others nothing is written, not even the 0, 0 of two
// empty streams.
TEST(Stream, DeltaOfDifferentSizesWritesNothing) {
    CMemoryStream base, current, delta;
    Fill(base, {1, 2, 3});
    Fill(current, {1, 2});
    delta.WriteDelta(base, current);
    EXPECT_EQ(delta.GetSize(), 0);
}

TEST(Stream, DeltaRoundTripMixedRuns) {
    Bytes base = Pattern(2000, 5), current = base;
    // XOR with a value other than zero changes each byte it touches, so this is one run of 600
    // changed bytes, longer than a single count can hold. The three bytes and the last byte below
    // add a short run and one that touches the end.
    for (int i = 100; i < 700; ++i)
        current[static_cast<std::size_t>(i)] ^= 0x5A;
    for (int i = 1500; i < 1503; ++i)
        current[static_cast<std::size_t>(i)] ^= 1;
    current[1999] ^= 0xFF;
    CMemoryStream b, c, d, r;
    Fill(b, base);
    Fill(c, current);
    d.WriteDelta(b, c);
    d.Seek(0);
    EXPECT_TRUE(r.ApplyDelta(b, d));
    EXPECT_EQ(Contents(r), current);
}

TEST(Stream, MalformedDeltaStopsWithinBase) {
    struct Case {
        const char* what;
        Bytes delta;
    };
    const Case cases[] = {
        {"same run too long", {200, 0}},
        {"new run too long", {2, 200}},
        {"new bytes missing", {1, 3, 'a'}},
        {"empty delta", {}},
    };
    // The base has four bytes. A refused delta may leave part of the output behind, but no run may
    // carry it past the size of the base.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryStream base, delta, out;
        Fill(base, {1, 2, 3, 4});
        Fill(delta, c.delta);
        EXPECT_FALSE(out.ApplyDelta(base, delta));
        EXPECT_LE(out.GetSize(), 4);
    }
}

TEST(Stream, CopyFromBaseBlocks) {
    // The base block copy through a file stream target.
    testsupport::TempDir dir;
    Bytes data = Pattern(3000, 9);
    CMemoryStream src;
    Fill(src, data);
    CFileStream f;
    ASSERT_TRUE(f.Open(dir.file("copy.bin").c_str(), CFileStream::kModeCreateWrite));
    f.CopyFrom(src);
    EXPECT_TRUE(src.IsReading());
    EXPECT_FALSE(f.IsReading());
    // The file is closed before its bytes are read back from disk by other means.
    f.Close();
    EXPECT_EQ(testsupport::ReadBytes(dir.file("copy.bin")), data);
}

TEST(FileStream, ReadWriteSeekAndShortRead) {
    testsupport::TempDir dir;
    std::string path = dir.file("data.bin");
    {
        // The scope ends the writing stream before the file is looked at. The integer takes four
        // bytes and "hi" with its zero three, which makes the size 7.
        CFileStream w;
        ASSERT_TRUE(w.Open(path.c_str(), CFileStream::kModeCreateWrite));
        EXPECT_EQ(w.GetVersion(), 2000000000);
        w.WriteInt32(0x01020304);
        w.WriteCString("hi");
    }
    EXPECT_EQ(testsupport::ReadBytes(path), (Bytes{4, 3, 2, 1, 'h', 'i', 0}));

    CFileStream r;
    ASSERT_TRUE(r.Open(path.c_str(), CFileStream::kModeRead));
    EXPECT_EQ(r.GetSize(), 7);
    r.Seek(4);
    EXPECT_EQ(r.GetPosition(), 4);
    EXPECT_EQ(r.ReadCString(), "hi");
    EXPECT_TRUE(r.IsGood());
    std::uint8_t buf[4];
    // The text ended exactly at the end of the file without a failure; it takes a further read to
    // clear the good flag.
    EXPECT_EQ(r.Read(buf, 4), 0);
    EXPECT_FALSE(r.IsGood());
    // For a file, Clear resets the good flag and the position but leaves the data, where a memory
    // stream would drop it.
    r.Clear();
    EXPECT_TRUE(r.IsGood());
    EXPECT_EQ(r.GetPosition(), 0);
    EXPECT_EQ(r.GetSize(), 7);
}

TEST(FileStream, CreateForReadAndWrite) {
    testsupport::TempDir dir;
    std::string path = dir.file("rw.bin");
    testsupport::WriteBytes(path, {1, 2, 3, 4, 5, 6});
    CFileStream f;
    // kModeCreate empties the six bytes already in the file.
    ASSERT_TRUE(f.Open(path.c_str(), CFileStream::kModeCreate | CFileStream::kModeReadWrite));
    EXPECT_EQ(f.GetSize(), 0); // truncated
    f.WriteUInt16(0x0102);
    f.Seek(0);
    EXPECT_EQ(f.ReadUInt16(), 0x0102);
    // f is still open here, so its two bytes must have reached the file already. kModeWrite
    // without kModeCreate keeps them.
    CFileStream plainWrite;
    ASSERT_TRUE(plainWrite.Open(path.c_str(), CFileStream::kModeWrite));
    EXPECT_EQ(plainWrite.GetSize(), 2); // not truncated
}

// Open fails for a missing file, for a directory and for a mode value it does not accept. The
// first case also shows that a failed Open clears the good flag.
TEST(FileStream, OpenFailuresClearGood) {
    testsupport::TempDir dir;
    CFileStream missing;
    EXPECT_FALSE(missing.Open(dir.file("none.bin").c_str(), CFileStream::kModeRead));
    EXPECT_FALSE(missing.IsGood());
    CFileStream folder;
    EXPECT_FALSE(folder.Open(dir.path().string().c_str(), CFileStream::kModeRead));
    CFileStream badMode;
    EXPECT_FALSE(badMode.Open(dir.file("x.bin").c_str(), 0x40));
}

TEST(FileStream, BackslashAndCaseInsensitivePaths) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Saves");
    testsupport::WriteBytes((dir.path() / "Saves" / "Info.SAV").string(), {1, 2});
    CFileStream r;
    // Differs from the names on disk in letter case and separator, so on a system with
    // case-sensitive names Open has to look for the matching entries itself.
    std::string path = dir.path().string() + "\\saves\\info.sav";
    ASSERT_TRUE(r.Open(path.c_str(), CFileStream::kModeRead));
    EXPECT_EQ(r.GetSize(), 2);
}

TEST(FileStream, ReadBlockFromTruncatedFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("block.bin");
    // The prefix 0x10 is 16, twice the length, with the lowest bit clear, so two prefix bytes are
    // followed by only two of the eight.
    testsupport::WriteBytes(path, {0x10, 0x00, 'a', 'b'}); // claims 8 bytes
    CFileStream r;
    ASSERT_TRUE(r.Open(path.c_str(), CFileStream::kModeRead));
    CMemoryStream target;
    EXPECT_FALSE(r.ReadBlock(target));
    EXPECT_FALSE(r.IsGood());
    EXPECT_EQ(target.GetSize(), 0);
}

TEST(MemoryStream, CopyFromFileStream) {
    testsupport::TempDir dir;
    std::string path = dir.file("src.bin");
    Bytes data = Pattern(1500, 2);
    testsupport::WriteBytes(path, data);
    CFileStream f;
    ASSERT_TRUE(f.Open(path.c_str(), CFileStream::kModeRead));
    CMemoryStream m;
    m.CopyFrom(f);
    // After the copy the memory stream stands at its start, ready to be read without a Seek.
    EXPECT_EQ(m.GetPosition(), 0);
    EXPECT_EQ(Contents(m), data);
    EXPECT_TRUE(m.IsGood());
}

} // namespace
