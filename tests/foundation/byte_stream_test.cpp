/*
 * Checks the byte streams behind binary input and output: a growing memory buffer, a view over
 * fixed memory, a buffered file, and a bit cursor that works on top of any of the three. Most
 * tests write through one object, move back with Seek or reopen the file, then compare the bytes
 * or values read with the originals. Position, data end and error flag are separate state: written
 * bytes count as data once UpdateEnd or Seek has run, and a failed read or write sets the flag
 * instead of throwing. A bit cursor borrows its stream between a Begin and an End call, and the
 * stream's position is checked after the End.
 */
#include "foundation/byte_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Copies from the start of storage to the data end, whatever the position is. Bytes written since
// the last UpdateEnd or Seek may not be counted yet, so tests that write and then compare call one
// of those first.
std::vector<std::uint8_t> DataOf(const CByteBuffer& buffer) {
    return std::vector<std::uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetDataEnd());
}

// Fills n bytes from a linear congruential generator, taking bits 16 to 23 of each state. The same
// seed gives the same bytes on every run, so a failing comparison can be repeated.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

} // namespace

// --- byte buffer -----------------------------------------------------------

TEST(ByteBuffer, StartsWith32BytesAndGrowsToTwiceTheNeedPlus64) {
    CByteBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 32);
    EXPECT_EQ(buffer.GetFlags(), 6);
    std::vector<std::uint8_t> bytes = Pattern(40, 1);
    buffer.Write(bytes.data(), 40);
    // The first write of 40 bytes does not fit in 32, so storage grows to 2 * 40 + 64 = 144 bytes,
    // based on the size needed and not on the old capacity.
    EXPECT_EQ(buffer.GetCapacity(), 2 * 40 + 64);
    EXPECT_EQ(buffer.GetPosition(), 40);
    EXPECT_TRUE(buffer.GetFlags() & CByteStream::kFlagWritten);
    // Moving back also counts the bytes written so far: the data end is 40 afterwards without a
    // call to UpdateEnd.
    buffer.Seek(0);
    EXPECT_EQ(buffer.GetDataEnd(), 40);
    std::vector<std::uint8_t> back(40);
    EXPECT_EQ(buffer.Read(back.data(), 40), 40);
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(buffer.HasError());
}

TEST(ByteBuffer, ShortReadDeliversWhatIsThereZeroFillsAndFlags) {
    CByteBuffer buffer;
    std::uint8_t two[2] = {0x11, 0x22};
    buffer.Write(two, 2);
    buffer.Seek(0);
    std::uint8_t out[4] = {9, 9, 9, 9};
    // The return value is the number of real bytes, 2 of the 4 asked for. The rest of the target
    // is overwritten with zeros, so a caller that ignores the count never sees its old 9s.
    EXPECT_EQ(buffer.Read(out, 4), 2);
    EXPECT_THAT(out, ElementsAre(0x11, 0x22, 0, 0));
    EXPECT_TRUE(buffer.HasError());
    // A short read moves the position only over the bytes delivered. The next read therefore
    // starts at the data end and returns 0, again with a zeroed target.
    EXPECT_EQ(buffer.GetPosition(), 2);
    EXPECT_EQ(buffer.Read(out, 1), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(ByteBuffer, ReadAfterUncountedWritesKeepsThem) {
    CByteBuffer buffer;
    buffer.WriteUInt32(0xA1B2C3D4u);
    std::uint8_t b = 7;
    // The read starts at position 4, right behind the four bytes just written, so there is nothing
    // to deliver. It must fail without dropping those bytes, which the second half proves by
    // reading them back.
    EXPECT_EQ(buffer.Read(&b, 1), 0);
    EXPECT_TRUE(buffer.HasError());
    EXPECT_EQ(buffer.GetPosition(), 4);
    buffer.Seek(0);
    // The error flag stays set until it is cleared; without this call the last check would still
    // see the failed read.
    buffer.ClearError();
    EXPECT_EQ(buffer.ReadUInt32(), 0xA1B2C3D4u);
    EXPECT_FALSE(buffer.HasError());
}

TEST(ByteBuffer, SeekBeyondStorageGrowsAndCountsTheGapAsData) {
    CByteBuffer buffer;
    // Seeking past the storage is allowed on a growing buffer and sizes it like a write would: 2 *
    // 100 + 64 = 264 bytes. The byte then written at offset 100 makes the data end 101, gap
    // included.
    buffer.Seek(100);
    EXPECT_EQ(buffer.GetCapacity(), 2 * 100 + 64);
    buffer.WriteUInt8(5);
    buffer.UpdateEnd();
    EXPECT_EQ(buffer.GetDataEnd(), 101);
    // Growth only works forwards; a negative position is an error.
    buffer.Seek(-1);
    EXPECT_TRUE(buffer.HasError());
}

TEST(ByteBuffer, LittleEndianValues) {
    CByteBuffer buffer;
    buffer.WriteUInt16(0x0102);
    buffer.WriteUInt32(0x03040506u);
    buffer.WriteInt32(-2);
    buffer.WriteFloat(1.0f);
    buffer.UpdateEnd();
    // 14 bytes in the order written: two for 0x0102, four for 0x03040506, four for -2 (0xFFFFFFFE)
    // and four for 1.0f, whose bit pattern is 0x3F800000. The lowest byte comes first in each, and
    // no padding is put between them.
    EXPECT_THAT(DataOf(buffer), ElementsAre(0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0x00,
                                            0x00, 0x80, 0x3F));
    buffer.Seek(0);
    EXPECT_EQ(buffer.ReadUInt16(), 0x0102);
    EXPECT_EQ(buffer.ReadUInt32(), 0x03040506u);
    EXPECT_EQ(buffer.ReadInt32(), -2);
    EXPECT_EQ(buffer.ReadFloat(), 1.0f);
    EXPECT_FALSE(buffer.HasError());
}

TEST(ByteBuffer, CopiesTakeStoragePositionEndAndFlags) {
    CByteBuffer buffer;
    std::vector<std::uint8_t> bytes = Pattern(50, 2);
    buffer.Write(bytes.data(), 50);
    // Puts the position away from the data end, so the checks below can tell whether a copy
    // carries both values or derives one from the other.
    buffer.Seek(10);
    CByteBuffer copy(buffer);
    EXPECT_EQ(copy.GetPosition(), 10);
    EXPECT_EQ(copy.GetDataEnd(), 50);
    EXPECT_EQ(copy.GetFlags(), buffer.GetFlags());
    EXPECT_EQ(DataOf(copy), bytes);
    CByteBuffer other;
    other.CopyContent(buffer);
    EXPECT_EQ(other.GetPosition(), 10);
    EXPECT_EQ(DataOf(other), bytes);
    // The copies own their storage.
    copy.Seek(0);
    // Seed 2 makes the first pattern byte 0x8C, so 0xEE is a real change and would show in the
    // source buffer if the storage were shared.
    copy.WriteUInt8(0xEE);
    EXPECT_EQ(buffer.GetData()[0], bytes[0]);
}

// --- byte view -------------------------------------------------------------

TEST(ByteView, ReadsTheMemoryAndStopsAtItsEnd) {
    const std::uint8_t memory[3] = {1, 2, 3};
    CByteView view(memory, 3);
    EXPECT_EQ(view.GetFlags(), 2);
    std::uint8_t out[5];
    // Five bytes are asked of a three-byte view. As with the buffer, the real bytes come first,
    // zeros fill the rest and the position stops at the end.
    EXPECT_EQ(view.Read(out, 5), 3);
    EXPECT_THAT(out, ElementsAre(1, 2, 3, 0, 0));
    EXPECT_TRUE(view.HasError());
    EXPECT_EQ(view.GetPosition(), 3);
}

TEST(ByteView, WritePastTheEndIsRefusedWithTheErrorFlag) {
    std::uint8_t memory[4] = {0, 0, 0, 0};
    // Passed as a non-const pointer, the memory can be written through the view, unlike the const
    // array in ReadOnlyViewRefusesEveryWrite.
    CByteView view(static_cast<void*>(memory), 4);
    view.WriteUInt16(0x0201);
    EXPECT_FALSE(view.HasError());
    view.WriteUInt32(0x07060504u); // two bytes too many
    EXPECT_TRUE(view.HasError());
    // The refused four-byte value leaves no partial bytes behind: offsets 2 and 3 had room for
    // half of it but still hold zero.
    EXPECT_THAT(memory, ElementsAre(1, 2, 0, 0));
}

TEST(ByteView, ReadOnlyViewRefusesEveryWrite) {
    const std::uint8_t memory[4] = {9, 9, 9, 9};
    CByteView view(memory, 4);
    view.WriteUInt8(1);
    EXPECT_TRUE(view.HasError());
    EXPECT_THAT(memory, ElementsAre(9, 9, 9, 9));
}

TEST(ByteView, SeekOutsideTheMemoryFlagsAndStaysInside) {
    const std::uint8_t memory[4] = {1, 2, 3, 4};
    CByteView view(memory, 4);
    view.Seek(2);
    EXPECT_EQ(view.ReadUInt8(), 3);
    // A view cannot grow like the buffer does, so position 10 is cut back to the end, 4, and the
    // error flag is set.
    view.Seek(10);
    EXPECT_TRUE(view.HasError());
    EXPECT_EQ(view.GetPosition(), 4);
}

// --- length-prefixed strings -----------------------------------------------

TEST(ByteStringCoding, PrefixIsOneByteBelow128ElseFourBytes) {
    struct Case {
        std::size_t length;
        std::vector<std::uint8_t> prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x02}},
        {127, {0xFE}},
        {128, {0x01, 0x01, 0x00, 0x00}},
        {70000, {0xE1, 0x22, 0x02, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'q');
        CByteBuffer buffer;
        buffer.WriteString(text);
        buffer.UpdateEnd();
        std::vector<std::uint8_t> data = DataOf(buffer);
        ASSERT_EQ(data.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + c.prefix.size()), c.prefix);
        buffer.Seek(0);
        std::string back;
        // A maximum of 0 means no limit, since even the 70000-byte string is accepted.
        EXPECT_TRUE(buffer.ReadString(back, 0));
        EXPECT_EQ(back, text);
        EXPECT_EQ(buffer.GetPosition(), buffer.GetDataEnd());
    }
}

TEST(ByteStringCoding, KeepsZeroBytes) {
    // The explicit length 4 is needed because the constructor taking only a pointer would stop at
    // the first zero. The stream format relies on its prefix, so both zeros survive.
    const std::string text("a\0b\0", 4);
    CByteBuffer buffer;
    buffer.WriteString(text);
    buffer.Seek(0);
    std::string back;
    ASSERT_TRUE(buffer.ReadString(back, 10));
    EXPECT_EQ(back, text);
}

TEST(ByteStringCoding, OverMaximumConsumesOnlyThePrefix) {
    CByteBuffer buffer;
    buffer.WriteString(std::string("hello"));
    buffer.Seek(0);
    std::string back = "old";
    // The five-byte text has the one-byte prefix 0x0A. The prefix has to be read before the length
    // can be compared with the maximum, so the position ends at 1 and the text itself is still
    // unread.
    EXPECT_FALSE(buffer.ReadString(back, 4));
    EXPECT_TRUE(buffer.HasError());
    EXPECT_EQ(buffer.GetPosition(), 1);
}

TEST(ByteStringCoding, LengthPastTheDataEndFails) {
    const std::uint8_t cut[] = {0x0A, 'a', 'b'};               // says 5 bytes, holds 2
    const std::uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 'x'}; // says 2^31 - 1 bytes
    const std::uint8_t noPrefix[] = {0x01, 0x02};              // four-byte prefix cut short
    // The size travels with each pointer because the arrays decay inside std::pair, which also
    // gives the three entries one common type. Each case fails at another point: text shorter than
    // the prefix says, a length near the 32-bit limit, and a prefix whose low bit asks for four
    // bytes where two exist.
    for (auto [data, size] :
         {std::pair{cut, sizeof cut}, std::pair{huge, sizeof huge}, std::pair{noPrefix, sizeof noPrefix}}) {
        CByteView view(data, static_cast<std::int64_t>(size));
        std::string back;
        EXPECT_FALSE(view.ReadString(back, 0));
        EXPECT_TRUE(view.HasError());
    }
}

// These two readers work on plain memory with a fixed four-byte length, lowest byte first, unlike
// the variable prefix above. They take the cursor by reference and move it past what they
// consumed; the third argument is the end of the readable memory.
TEST(LenPrefixedMemoryStrings, LengthZeroGivesEmptyAndAdvancesFour) {
    const std::uint8_t bytes[] = {0, 0, 0, 0, 'z'};
    const std::uint8_t* cursor = bytes;
    std::string s = "old";
    ASSERT_TRUE(ReadLenCString(s, cursor, bytes + sizeof bytes));
    EXPECT_EQ(s, "");
    EXPECT_EQ(cursor, bytes + 4);
    cursor = bytes;
    ASSERT_TRUE(ReadLenStdString(s, cursor, bytes + sizeof bytes));
    EXPECT_EQ(cursor, bytes + 4);
}

TEST(LenPrefixedMemoryStrings, StopAtTheFirstZeroButConsumeAll) {
    const std::uint8_t bytes[] = {5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0xEE};
    // Both readers have the same signature, so the same expectations run against each through a
    // function pointer.
    for (auto reader : {&ReadLenCString, &ReadLenStdString}) {
        const std::uint8_t* cursor = bytes;
        std::string s;
        ASSERT_TRUE(reader(s, cursor, bytes + sizeof bytes));
        EXPECT_EQ(s, "ab");
        // The cursor moves by 4 + 5 = 9 bytes although the text stops at two characters. It then
        // points at 0xEE, the first byte that belongs to whatever follows.
        EXPECT_EQ(cursor, bytes + 9);
    }
}

TEST(LenPrefixedMemoryStrings, LengthPastTheEndIsRefusedAndNothingConsumed) {
    const std::uint8_t bytes[] = {6, 0, 0, 0, 'a', 'b'};
    for (auto reader : {&ReadLenCString, &ReadLenStdString}) {
        const std::uint8_t* cursor = bytes;
        std::string s;
        EXPECT_FALSE(reader(s, cursor, bytes + sizeof bytes));
        // After a refusal the cursor still points at the length, so the caller can try another
        // interpretation from the same place.
        EXPECT_EQ(cursor, bytes);
        EXPECT_FALSE(reader(s, cursor, bytes + 3)); // no room for the length
    }
}

TEST(LenPrefixedMemoryStrings, StdStringRefusesLengthsFrom4096) {
    std::vector<std::uint8_t> bytes(4 + 4096, 'k');
    bytes[0] = 0x00;
    bytes[1] = 0x10; // 4096
    bytes[2] = bytes[3] = 0;
    const std::uint8_t* cursor = bytes.data();
    std::string s;
    // The limit belongs to ReadLenStdString alone: 4096 is refused and 4095 accepted. The refusal
    // leaves the cursor in place, which lets ReadLenCString read the same 4096 bytes on the next
    // line.
    EXPECT_FALSE(ReadLenStdString(s, cursor, bytes.data() + bytes.size()));
    EXPECT_TRUE(ReadLenCString(s, cursor, bytes.data() + bytes.size()));
    EXPECT_EQ(s.size(), 4096u);
    bytes[0] = 0xFF;
    bytes[1] = 0x0F; // 4095
    cursor = bytes.data();
    EXPECT_TRUE(ReadLenStdString(s, cursor, bytes.data() + bytes.size()));
    EXPECT_EQ(s.size(), 4095u);
}

// --- bit cursor -------------------------------------------------------------

TEST(BitStream, BitByteIsReservedWhereItsFirstBitIsWritten) {
    CByteBuffer buffer;
    CBitStream bits;
    // The second argument is larger than what gets written here, yet the data end is 2 afterwards:
    // EndWrite leaves the stream behind the bytes actually used.
    bits.BeginWrite(buffer, 16);
    bits.WriteBits(5, 3);
    const std::uint8_t raw = 0xAA;
    bits.WriteBytes(&raw, 1);
    // This bit goes into the byte reserved by the first WriteBits, although a raw byte has been
    // written behind it. Bits fill from the lowest up: 5 takes bits 0 to 2 and the 1 lands in bit
    // 3, giving 5 + 8 = 0x0D.
    bits.WriteBits(1, 1);
    bits.EndWrite();
    buffer.UpdateEnd();
    EXPECT_THAT(DataOf(buffer), ElementsAre(0x0D, 0xAA));
    EXPECT_FALSE(bits.HasError());
}

TEST(BitStream, NinthBitReservesANewByteAfterRawBytes) {
    CByteBuffer buffer;
    CBitStream bits;
    bits.BeginWrite(buffer, 16);
    // Fills the first bit byte exactly. The next one must not be reserved until another bit is
    // written; reserving it here would put it ahead of the raw byte and give A5 01 3C.
    bits.WriteBits(0xA5, 8);
    const std::uint8_t raw = 0x3C;
    bits.WriteBytes(&raw, 1);
    bits.WriteBits(1, 1);
    bits.EndWrite();
    buffer.UpdateEnd();
    EXPECT_THAT(DataOf(buffer), ElementsAre(0xA5, 0x3C, 0x01));

    buffer.Seek(0);
    CBitStream reader;
    // The reader has to repeat the writer's sequence of calls, because nothing in the data marks
    // which bytes hold bits and which are raw.
    reader.BeginRead(buffer, 3);
    EXPECT_EQ(reader.ReadBits(8), 0xA5u);
    std::uint8_t back = 0;
    EXPECT_TRUE(reader.ReadBytes(&back, 1));
    EXPECT_EQ(back, 0x3C);
    EXPECT_EQ(reader.ReadBit(), 1);
    reader.EndRead();
    EXPECT_EQ(buffer.GetPosition(), 3);
    EXPECT_FALSE(reader.HasError());
}

TEST(BitStream, MixedWidthsReadBackInOrder) {
    struct Item {
        int width; // 0 for a raw byte
        std::uint32_t value;
    };
    std::vector<Item> items;
    std::uint32_t x = 77;
    for (int i = 0; i < 500; ++i) {
        x = x * 1664525u + 1013904223u;
        int width = static_cast<int>((x >> 8) % 26) - 1; // -1 .. 24
        // A draw of -1 becomes a raw byte with a random value. A draw of 0 is stored with width 0
        // and value 0, so it is also written as a raw byte; real bit items are 1 to 24 wide and
        // masked to their width.
        if (width < 0)
            items.push_back({0, (x >> 20) & 0xFF});
        else
            items.push_back({width, width == 0 ? 0 : (x >> 3) & ((1u << width) - 1u)});
    }
    CByteBuffer buffer;
    CBitStream bits;
    // No item takes more than three bytes, so the 500 items need at most 1500 and stay well inside
    // the 4096 given here.
    bits.BeginWrite(buffer, 4096);
    for (const Item& item : items) {
        if (item.width == 0) {
            std::uint8_t b = static_cast<std::uint8_t>(item.value);
            bits.WriteBytes(&b, 1);
        } else {
            bits.WriteBits(item.value, item.width);
        }
    }
    bits.EndWrite();
    buffer.UpdateEnd();
    buffer.Seek(0);
    CBitStream reader;
    reader.BeginRead(buffer, buffer.GetDataEnd());
    for (const Item& item : items) {
        if (item.width == 0) {
            std::uint8_t b = 0;
            reader.ReadBytes(&b, 1);
            ASSERT_EQ(b, item.value);
        } else {
            ASSERT_EQ(reader.ReadBits(item.width), item.value);
        }
    }
    reader.EndRead();
    EXPECT_FALSE(reader.HasError());
    // After the last item the reader stands exactly at the data end, so reader and writer agree on
    // the number of bit bytes reserved.
    EXPECT_EQ(buffer.GetPosition(), buffer.GetDataEnd());
}

TEST(BitStream, ReadsPastTheDataEndYieldZerosAndFlagBothCursorAndStream) {
    const std::uint8_t memory[2] = {0xFF, 0x81};
    CByteView view(memory, 2);
    CBitStream reader;
    reader.BeginRead(view, 2);
    EXPECT_EQ(reader.ReadBits(8), 0xFFu);
    std::uint8_t raw[3] = {7, 7, 7};
    // One byte is left after the first eight bits, so 0x81 arrives, the other two targets become
    // zero and the call returns false. The view is flagged at once, before EndRead.
    EXPECT_FALSE(reader.ReadBytes(raw, 3));
    EXPECT_THAT(raw, ElementsAre(0x81, 0, 0));
    EXPECT_TRUE(reader.HasError());
    EXPECT_TRUE(view.HasError());
    EXPECT_EQ(reader.ReadBit(), 0);
    EXPECT_EQ(reader.ReadBits(24), 0u);
    reader.EndRead();
    EXPECT_EQ(view.GetPosition(), 2);
}

TEST(BitStream, ReadStopsAtTheDataEndNotTheStorageEnd) {
    CByteBuffer buffer; // 32 bytes of storage, 1 byte of data
    buffer.WriteUInt8(0x01);
    buffer.UpdateEnd();
    buffer.Seek(0);
    CBitStream reader;
    reader.BeginRead(buffer, 1);
    EXPECT_EQ(reader.ReadBits(8), 1u);
    EXPECT_FALSE(reader.HasError());
    // The ninth bit needs a second byte. The 32-byte storage has one, but the data ends at 1, so
    // the result is 0 with an error and not leftover storage.
    EXPECT_EQ(reader.ReadBit(), 0);
    EXPECT_TRUE(reader.HasError());
}

TEST(BitStream, WritesPastAViewAreDroppedAndFlagged) {
    std::uint8_t memory[2] = {0, 0};
    CByteView view(static_cast<void*>(memory), 2);
    CBitStream bits;
    bits.BeginWrite(view, 2);
    bits.WriteBits(0x3, 2);
    const std::uint8_t raw[2] = {0x55, 0x66};
    bits.WriteBytes(raw, 2); // only one byte of room left
    EXPECT_TRUE(bits.HasError());
    bits.WriteBytes(raw, 1);
    // Six of the nine bits still fit in the first byte, turning 0x03 into 0xFF. The remaining
    // three would need a new byte and are dropped.
    bits.WriteBits(0x1FF, 9); // needs a second bit byte: no room
    bits.EndWrite();
    EXPECT_TRUE(view.HasError());
    EXPECT_THAT(memory, ElementsAre(0xFF, 0x55));
    EXPECT_EQ(view.GetPosition(), 2);
}

// --- buffered file stream ---------------------------------------------------

TEST(BufferedFileStream, PiecewiseWritesMakeTheWholeFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("save.bin");
    std::vector<std::uint8_t> bytes = Pattern(3000, 3);
    {
        CBufferedFileStream file;
        ASSERT_TRUE(file.Open(path.c_str(), "wb", 0));
        for (int i = 0; i < 30; ++i)
            file.Write(bytes.data() + 100 * i, 100);
        file.Close();
        // Checked after Close, so an error raised while the remaining bytes are written out is
        // seen too.
        EXPECT_FALSE(file.HasError());
    }
    EXPECT_EQ(testsupport::ReadBytes(path), bytes);
}

TEST(BufferedFileStream, SeekBackAfterWritingReadsTheWrittenBytes) {
    testsupport::TempDir dir;
    std::string path = dir.file("save.bin");
    std::vector<std::uint8_t> bytes = Pattern(3000, 4);
    CBufferedFileStream file;
    // The mode w+b creates the file and allows reading as well, which this test needs because it
    // reads back through the same object.
    ASSERT_TRUE(file.Open(path.c_str(), "w+b", 0));
    for (int i = 0; i < 30; ++i)
        file.Write(bytes.data() + 100 * i, 100);
    // Some of the written bytes may still sit in the window at this point, and the reads below
    // must deliver them all the same.
    file.Seek(0);
    std::vector<std::uint8_t> back(3000);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(file.Read(back.data() + 100 * i, 100), 100);
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(file.HasError());
    std::uint8_t extra;
    EXPECT_EQ(file.Read(&extra, 1), 0);
    EXPECT_TRUE(file.HasError());
}

TEST(BufferedFileStream, SeekBackInsideTheWindowKeepsWhatWasWrittenAfterIt) {
    testsupport::TempDir dir;
    std::string path = dir.file("small.bin");
    std::vector<std::uint8_t> bytes = Pattern(300, 5);
    {
        CBufferedFileStream file;
        ASSERT_TRUE(file.Open(path.c_str(), "wb", 0));
        file.Write(bytes.data(), 300);
        // Moving back to 10 and changing one byte must not cut off the 289 bytes behind it. There
        // is no Close here: the end of the block destroys the stream, and the file has to be
        // complete by then.
        file.Seek(10);
        file.WriteUInt8(0x42);
        bytes[10] = 0x42;
    }
    EXPECT_EQ(testsupport::ReadBytes(path), bytes);
}

TEST(BufferedFileStream, PiecesLargerThanTheWindowGoStraightThrough) {
    testsupport::TempDir dir;
    std::string path = dir.file("big.bin");
    std::vector<std::uint8_t> bytes = Pattern(5000, 6);
    CBufferedFileStream file;
    ASSERT_TRUE(file.Open(path.c_str(), "w+b", 0));
    file.Write(bytes.data(), 10);
    // The first ten bytes may still be waiting in the window when this large piece arrives. They
    // have to reach the file before it, or the order would be wrong.
    file.Write(bytes.data() + 10, 4000);
    file.Write(bytes.data() + 4010, 990);
    file.Seek(3);
    std::vector<std::uint8_t> back(4997);
    EXPECT_EQ(file.Read(back.data(), 4997), 4997);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin() + 3));
    EXPECT_FALSE(file.HasError());
    file.Seek(4990);
    std::uint8_t tail[2000];
    // Only 10 of the 5000 bytes lie behind offset 4990. The short read sets the error flag but
    // must leave the file's content as it was, which the comparison after Close confirms.
    EXPECT_EQ(file.Read(tail, 2000), 10);
    EXPECT_TRUE(file.HasError());
    file.Close();
    EXPECT_EQ(testsupport::ReadBytes(path), bytes);
}

TEST(BufferedFileStream, ReadsStringsAcrossWindowEdges) {
    testsupport::TempDir dir;
    std::string path = dir.file("strings.bin");
    std::vector<std::string> texts;
    {
        CByteBuffer buffer;
        for (int i = 0; i < 60; ++i) {
            texts.push_back(
                std::string(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26)));
            // Lengths step through 0, 37, 74, 111, 148 and so on below 300, so both prefix widths
            // occur and strings start at irregular offsets. The 3000-byte string at the end adds
            // one far longer than the rest.
            buffer.WriteString(texts.back());
        }
        buffer.WriteString(std::string(3000, 'Z'));
        texts.push_back(std::string(3000, 'Z'));
        buffer.UpdateEnd();
        testsupport::WriteBytes(path, DataOf(buffer));
    }
    CBufferedFileStream file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb", 0));
    for (const std::string& text : texts) {
        std::string back;
        ASSERT_TRUE(file.ReadString(back, 0));
        ASSERT_EQ(back, text);
    }
    EXPECT_FALSE(file.HasError());
    std::string none;
    EXPECT_FALSE(file.ReadString(none, 0));
    EXPECT_TRUE(file.HasError());
}

TEST(BufferedFileStream, MissingFileSetsTheErrorFlagAndStaysUsable) {
    testsupport::TempDir dir;
    CBufferedFileStream file;
    EXPECT_FALSE(file.Open(dir.file("none.bin").c_str(), "rb", 0));
    EXPECT_TRUE(file.HasError());
    std::uint8_t b = 1;
    // Without an open file a read still keeps the usual contract: nothing delivered, target
    // zeroed.
    EXPECT_EQ(file.Read(&b, 1), 0);
    EXPECT_EQ(b, 0);
    file.Write(&b, 1);
    file.Close();
    std::string path = dir.file("later.bin");
    // The same object can be opened again, and a successful Open clears the error left by the
    // failed one.
    EXPECT_TRUE(file.Open(path.c_str(), "wb", 0));
    EXPECT_FALSE(file.HasError());
}

TEST(BufferedFileStream, BitCursorWorksOnTheWindow) {
    testsupport::TempDir dir;
    std::string path = dir.file("bits.bin");
    {
        CBufferedFileStream file;
        ASSERT_TRUE(file.Open(path.c_str(), "wb", 0));
        std::vector<std::uint8_t> lead = Pattern(1000, 7);
        file.Write(lead.data(), 1000); // the bit block crosses the first window's end
        CBitStream bits;
        // Each round writes 6 bits and one raw byte: 240 bits make 30 bytes, plus 40 raw ones, 70
        // in total. The reader below is given exactly that size and must end at 1070.
        bits.BeginWrite(file, 100);
        for (std::uint32_t i = 0; i < 40; ++i) {
            bits.WriteBits(i, 6);
            std::uint8_t b = static_cast<std::uint8_t>(200 + i);
            bits.WriteBytes(&b, 1);
        }
        bits.EndWrite();
    }
    CBufferedFileStream file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb", 0));
    file.Seek(1000);
    CBitStream reader;
    reader.BeginRead(file, 70);
    for (std::uint32_t i = 0; i < 40; ++i) {
        ASSERT_EQ(reader.ReadBits(6), i);
        std::uint8_t b = 0;
        reader.ReadBytes(&b, 1);
        ASSERT_EQ(b, 200 + i);
    }
    reader.EndRead();
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(file.GetPosition(), 1000 + 40 + 30);
}
