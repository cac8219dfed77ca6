/*
 * Checks that bitmaps survive writing and reading byte for byte, and that damaged files are
 * refused with the right message. Most tests build a bitmap or a file image in memory, pass it
 * through CDib's Read or Write, and compare bytes, sizes and return values (1 for success, 0 for
 * failure). Errors are reported through a message handler, which the fixture redirects into a list
 * shared by the tests, so a failure is checked by its text as well. The remaining tests cover
 * files on disk, a file that throws, and an archive that selects loading or storing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/dib.h"
#include "test_support.h"
#include "writers/bmp_writer.h"

namespace {

// The handler receives nothing but the text, so the messages are collected at file scope; SetUp
// empties the list to keep one test's messages out of the next.
std::vector<std::string> g_messages;
void Capture(const char* text) {
    g_messages.push_back(text);
}

class DibTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        previous_ = SetDibMessageHandler(Capture);
    }
    void TearDown() override { SetDibMessageHandler(previous_); }
    DibMessageHandler previous_ = nullptr;
};

// Reads four bytes, lowest first, as bitmap headers store them: 36 00 00 00 in hex gives 54. The
// top byte is cast before its shift because a value of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct SizeCase {
    int width, height, bits;
    std::uint32_t stride;
    std::uint32_t maskBytes;
};

TEST_F(DibTest, WriteAndReadBackKeepsHeaderMasksAndRows) {
    // A row is rounded up to a multiple of four bytes. One 16-bit pixel takes 2 bytes and is
    // padded to 4; five 32-bit pixels take 20 and need no padding. The 16- and 32-bit cases carry
    // three 4-byte masks, the 24-bit ones none.
    const SizeCase cases[] = {
        {3, 2, 24, 12, 0},  // 9 bytes of pixels, 3 pad bytes a row
        {5, 3, 16, 12, 12}, // 10 bytes, padded to 12
        {5, 2, 32, 20, 12}, {4, 1, 24, 12, 0}, {1, 4, 16, 4, 12},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        CDib dib(c.width, c.height, c.bits, 0xF800, 0x07E0, 0x001F);
        EXPECT_EQ(dib.GetStride(), c.stride);
        EXPECT_EQ(dib.GetImageSize(), c.stride * c.height);
        EXPECT_EQ(dib.GetMaskBytes(), c.maskBytes);
        std::uint8_t* pixels = dib.AllocPixels();
        ASSERT_NE(pixels, nullptr);
        // The pattern covers the padding bytes as well, so the comparisons below also prove that
        // padding is kept as it was.
        for (std::uint32_t i = 0; i < dib.GetImageSize(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
        CDibMemoryFile out;
        ASSERT_EQ(dib.Write(out), 1);
        const auto& bytes = out.Bytes();
        // The 54 bytes are the 14-byte file header and the 40-byte information header. For 5x3 at
        // 16 bits the total is 54 + 12 + 12 * 3 = 102.
        ASSERT_EQ(bytes.size(), 54 + c.maskBytes + c.stride * c.height);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // Offset 2 holds the file size, 10 the start of the pixels, 14 the information header's
        // size, 18 the width and 30 the compression, where 3 says that channel masks follow the
        // header.
        EXPECT_EQ(U32(bytes, 2), bytes.size());
        EXPECT_EQ(U32(bytes, 10), 54 + c.maskBytes);
        EXPECT_EQ(U32(bytes, 14), 40u);
        EXPECT_EQ(U32(bytes, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(U32(bytes, 30), c.maskBytes ? 3u : 0u);
        if (c.maskBytes) {
            EXPECT_EQ(U32(bytes, 54), 0xF800u);
            EXPECT_EQ(U32(bytes, 58), 0x07E0u);
            EXPECT_EQ(U32(bytes, 62), 0x001Fu);
        }
        CDibMemoryFile in(bytes);
        CDib back;
        ASSERT_EQ(back.Read(in), 1);
        EXPECT_EQ(back.GetSize().cx, c.width);
        EXPECT_EQ(back.GetSize().cy, c.height);
        EXPECT_EQ(back.GetBitCount(), c.bits);
        EXPECT_EQ(back.GetImageSize(), dib.GetImageSize());
        EXPECT_EQ(std::vector<std::uint8_t>(back.GetPixels(), back.GetPixels() + back.GetImageSize()),
                  std::vector<std::uint8_t>(pixels, pixels + dib.GetImageSize()));
        // A bitmap that was read writes the same file again, masks included.
        CDibMemoryFile again;
        ASSERT_EQ(back.Write(again), 1);
        EXPECT_EQ(again.Bytes(), bytes);
    }
    EXPECT_TRUE(g_messages.empty());
}

// A row is 640 * 2 = 1280 bytes, so 480 rows take 614400; the headers add 54 and the masks 12,
// giving 614466.
TEST_F(DibTest, SixteenBitScreenFileSize) {
    CDib dib(640, 480, 16, 0xF800, 0x07E0, 0x001F);
    dib.AllocPixels();
    CDibMemoryFile out;
    ASSERT_EQ(dib.Write(out), 1);
    EXPECT_EQ(out.Bytes().size(), 614466u);
    EXPECT_EQ(U32(out.Bytes(), 30), 3u);
}

TEST_F(DibTest, ColourTableEntries) {
    struct Case {
        int bits;
        std::uint32_t coloursUsed;
        std::uint32_t entries;
    };
    // A count given in the header is used as it stands; zero means the full table for the depth,
    // so 8 bits give 256 entries, 4 bits 16 and 1 bit 2. At 24 bits there is no table.
    const Case cases[] = {{8, 0, 256}, {8, 16, 16}, {4, 0, 16}, {1, 0, 2}, {24, 0, 0}};
    for (const Case& c : cases) {
        writers::BmpImage image;
        image.width = 3;
        image.height = 2;
        image.bitsPerPixel = c.bits;
        image.coloursUsed = c.coloursUsed;
        image.rows.assign(writers::BmpStride(3, c.bits) * 2, 0x5A);
        const std::vector<std::uint8_t> file = writers::BuildBmp(image);
        CDibMemoryFile in(file);
        CDib dib;
        ASSERT_EQ(dib.Read(in), 1) << c.bits;
        EXPECT_EQ(dib.GetColourTableEntries(), c.entries) << c.bits;
        CDibMemoryFile again;
        ASSERT_EQ(dib.Write(again), 1);
        EXPECT_EQ(again.Bytes(), file) << c.bits; // the colour table is written back
    }
}

TEST_F(DibTest, RefusedFilesShowTheirMessage) {
    writers::BmpImage image;
    image.width = 4;
    image.height = 2;
    image.bitsPerPixel = 24;
    image.rows.assign(24, 1);
    const std::vector<std::uint8_t> good = writers::BuildBmp(image);
    // Returns a copy of the good file with one little-endian field overwritten, so each case
    // differs from a valid file in a single place.
    auto with = [&](std::size_t at, std::uint32_t value, int bytes) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < bytes; ++i)
            b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<std::uint8_t> truncatedRows(good.begin(), good.end() - 1);
    // Thirty bytes hold the whole 14-byte file header but just 16 of the 40 bytes of the
    // information header.
    std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 30);
    // The texts are compared exactly, including case: a file header that cannot be read whole
    // gives "read error 1", while a later block or the rows running short gives "Read error 1".
    // Fields that make no sense give "Invalid bitmap file"; an image size of 8, for example, is
    // below the 24 bytes the two rows need.
    const Case cases[] = {
        {"not BM", with(0, 'X', 1), "Invalid bitmap file"},
        {"shorter than the file header", std::vector<std::uint8_t>(good.begin(), good.begin() + 13),
         "read error 1"},
        {"pixel offset inside the file header", with(10, 20, 4), "Invalid bitmap file"},
        {"pixel offset far beyond", with(10, 0x7FFFFFF0, 4), "Invalid bitmap file"},
        {"information header size too small", with(14, 12, 4), "Invalid bitmap file"},
        {"zero width", with(18, 0, 4), "Invalid bitmap file"},
        {"huge width", with(18, 0x7FFFFFFF, 4), "Invalid bitmap file"},
        {"negative height", with(22, 0xFFFFFFFE, 4), "Invalid bitmap file"},
        {"two planes", with(26, 2, 2), "Invalid bitmap file"},
        {"seven bits", with(28, 7, 2), "Invalid bitmap file"},
        {"run-length compression", with(30, 1, 4), "Invalid bitmap file"},
        {"image size below the rows", with(34, 8, 4), "Invalid bitmap file"},
        {"image size beyond the file", with(34, 0x10000000, 4), "Read error 1"},
        {"rows cut short", truncatedRows, "Read error 1"},
        {"header block cut short", headerOnly, "Read error 1"},
    };
    for (const Case& c : cases) {
        g_messages.clear();
        CDibMemoryFile in(c.bytes);
        CDib dib;
        EXPECT_EQ(dib.Read(in), 0) << c.name;
        // A refusal reports once and leaves no pixel buffer behind.
        ASSERT_EQ(g_messages.size(), 1u) << c.name;
        EXPECT_EQ(g_messages[0], c.message) << c.name;
        EXPECT_EQ(dib.GetPixels(), nullptr) << c.name;
    }
}

// The table must lie between the headers and the pixels. Four entries take 16 bytes there, whereas
// the patched count of 200 would need 800.
TEST_F(DibTest, EightBitTableMustFitItsBlock) {
    writers::BmpImage image;
    image.width = 2;
    image.height = 2;
    image.bitsPerPixel = 8;
    image.coloursUsed = 4;
    image.rows.assign(8, 0);
    std::vector<std::uint8_t> bytes = writers::BuildBmp(image);
    bytes[46] = 200; // colours used 200, but only 4 entries lie in the block
    CDibMemoryFile in(bytes);
    CDib dib;
    EXPECT_EQ(dib.Read(in), 0);
    EXPECT_EQ(g_messages.back(), "Invalid bitmap file");
}

// Fails on the first access in either direction, to show that CDib turns a file exception into a
// message and a return of 0 and does not let it out to the caller.
class FailingFile final : public CDibFile {
public:
    std::size_t Read(void*, std::size_t) override { throw CFileException("device"); }
    void Write(const void*, std::size_t) override { throw CFileException("device"); }
};

TEST_F(DibTest, DeviceErrorsShowTheirMessage) {
    CDib dib(2, 2, 24, 0, 0, 0);
    dib.AllocPixels();
    FailingFile file;
    EXPECT_EQ(dib.Write(file), 0);
    EXPECT_EQ(g_messages.back(), "write error");
    CDib other;
    EXPECT_EQ(other.Read(file), 0);
    EXPECT_EQ(g_messages.back(), "read error 1");
}

TEST_F(DibTest, EmptyBitmapAndDiskFiles) {
    CDib empty;
    EXPECT_EQ(empty.GetSize().cx, 0);
    EXPECT_EQ(empty.GetSize().cy, 0);
    EXPECT_EQ(empty.AllocPixels(), nullptr);
    testsupport::TempDir dir;
    CDib dib(7, 3, 24, 0, 0, 0);
    std::uint8_t* p = dib.AllocPixels();
    for (std::uint32_t i = 0; i < dib.GetImageSize(); ++i)
        p[i] = static_cast<std::uint8_t>(i);
    {
        // The inner scope ends the writing file object before the same path is opened for reading.
        CDibDiskFile out;
        ASSERT_TRUE(out.OpenCreate(dir.file("a.bmp")));
        ASSERT_EQ(dib.Write(out), 1);
    }
    CDibDiskFile in;
    ASSERT_TRUE(in.OpenRead(dir.file("a.bmp")));
    CDib back;
    ASSERT_EQ(back.Read(in), 1);
    // Seven 24-bit pixels take 21 bytes, padded to 24. Byte 23 is therefore the last padding byte
    // of the first row, and it comes back with its value.
    EXPECT_EQ(back.GetStride(), 24u);
    EXPECT_EQ(back.GetPixels()[23], 23);
    back.Clear();
    EXPECT_FALSE(back.HasHeader());
    EXPECT_EQ(back.GetImageSize(), 0u);
}

// An archive over a memory file whose direction is fixed at construction. It keeps a reference, so
// the file must outlive it, and it counts flushes for the tests to check.
class MemoryArchive final : public CDibArchive {
public:
    MemoryArchive(bool loading, CDibMemoryFile& file) : loading_(loading), file_(file) {}
    bool IsLoading() const override { return loading_; }
    void Flush() override { ++flushes; }
    CDibFile& GetFile() override { return file_; }
    int flushes = 0;

private:
    bool loading_;
    CDibMemoryFile& file_;
};

TEST_F(DibTest, SerialisesThroughAnArchiveAndIsMadeByName) {
    std::unique_ptr<CDib> made(CDib::CreateByName("CDib"));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "CDib");
    EXPECT_EQ(made->GetSchema(), 0);
    // A name other than the class's own yields null here, not an object of some default type.
    EXPECT_EQ(CDib::CreateByName("CTexture"), nullptr);

    CDib dib(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
    dib.AllocPixels()[5] = 0x77;
    CDibMemoryFile file;
    MemoryArchive store(false, file);
    ASSERT_EQ(dib.Serialize(store), 1);
    EXPECT_EQ(store.flushes, 1);
    // Loading works on a new file object made from the stored bytes, separate from the one that
    // was written to. Each direction flushes its archive once.
    CDibMemoryFile readBack(file.Bytes());
    MemoryArchive load(true, readBack);
    ASSERT_EQ(made->Serialize(load), 1);
    EXPECT_EQ(load.flushes, 1);
    EXPECT_EQ(made->GetPixels()[5], 0x77);
}

} // namespace
