/*
 * Exercises CMappedFile against real files made in a temporary directory: opening, size and view
 * access, closing, flushing, reopening and the size limit. The fixture swaps in a fatal handler
 * that throws, so a fatal report becomes a FatalReport exception a test can catch. Open gives 1 on
 * success and 0 for a file that is missing or empty, while a file over the limit goes to the
 * handler.
 */
#include "foundation/error_report.h"
#include "foundation/mapped_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The handler is process-wide state, so TearDown puts back the one SetUp received; otherwise later
// tests in the same program would run with the throwing one.
class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    void TearDown() override { SetFatalHandler(previous_); }
    testsupport::TempDir dir_;
    FatalHandler previous_ = nullptr;
};

// The inner braces destroy the stream, and so close the file, before it is resized. Growing it
// this way gives gigabyte sizes without writing the bytes.
void MakeSparse(const std::string& path, std::uint64_t size) {
    { std::ofstream(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);
}

TEST_F(MappedFileTest, MapsTheWholeFile) {
    testsupport::WriteBytes(dir_.file("a.bin"), {1, 2, 3, 4, 5});
    CMappedFile file;
    ASSERT_EQ(file.Open(dir_.file("a.bin").c_str(), 0), 1);
    ASSERT_EQ(file.GetSize(), 5u);
    EXPECT_EQ(file.GetView()[0], 1);
    EXPECT_EQ(file.GetView()[4], 5);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.GetView(), nullptr);
}

// A report would surface here as an uncaught FatalReport and fail the test, so the plain 0 results
// also show that the handler was not called.
TEST_F(MappedFileTest, MissingAndEmptyFilesGiveZeroWithoutReport) {
    CMappedFile file;
    EXPECT_EQ(file.Open(dir_.file("none.bin").c_str(), 0), 0);
    EXPECT_FALSE(file.IsOpen());
    testsupport::WriteBytes(dir_.file("empty.bin"), {});
    EXPECT_EQ(file.Open(dir_.file("empty.bin").c_str(), 0), 0);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(MappedFileTest, BackslashPathsAndOtherLetterCaseAreFound) {
    std::filesystem::create_directories(dir_.path() / "Data");
    testsupport::WriteBytes(dir_.file("Data/Pack.res"), {7});
    CMappedFile file;
    std::string path = dir_.path().string() + "\\data\\PACK.RES";
    ASSERT_EQ(file.Open(path.c_str(), 0), 1);
    EXPECT_EQ(file.GetView()[0], 7);
}

TEST_F(MappedFileTest, TwoGibibytesPassTheSizeTestOneByteMoreIsRefused) {
    // 0x80000000 is 2147483648 bytes, the largest size accepted. It exceeds a signed 32-bit
    // integer, hence the unsigned comparison below.
    MakeSparse(dir_.file("big.bin"), 0x80000000ull);
    CMappedFile file;
    ASSERT_EQ(file.Open(dir_.file("big.bin").c_str(), 0), 1);
    EXPECT_EQ(file.GetSize(), 0x80000000u);
    file.Close();

    MakeSparse(dir_.file("bigger.bin"), 0x80000001ull);
    try {
        file.Open(dir_.file("bigger.bin").c_str(), 0);
        FAIL() << "no report";
    } catch (const FatalReport& report) {
        EXPECT_STREQ(report.what(), "CMappedFile::Open().\nToo large file to map.\n");
    }
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(MappedFileTest, WritableMappingFlushesIntoTheFile) {
    testsupport::WriteBytes(dir_.file("w.bin"), {0, 0, 0});
    auto before = std::filesystem::last_write_time(dir_.file("w.bin"));
    // Backdating the file by an hour makes the update by the mapping visible even where file times
    // are coarse.
    std::filesystem::last_write_time(dir_.file("w.bin"), before - std::chrono::hours(1));
    {
        // The scope destroys the mapping before the file is read back.
        CMappedFile file;
        ASSERT_EQ(file.Open(dir_.file("w.bin").c_str(), 1), 1);
        file.GetWritableView()[1] = 0x42;
        file.Flush();
    }
    EXPECT_EQ(testsupport::ReadBytes(dir_.file("w.bin")), (std::vector<std::uint8_t>{0, 0x42, 0}));
    // The backdated time is 60 minutes before the original, so a time later than one minute before
    // it can only come from the mapped write.
    EXPECT_GT(std::filesystem::last_write_time(dir_.file("w.bin")), before - std::chrono::minutes(1));
}

TEST_F(MappedFileTest, FlushOnAClosedObjectDoesNothing) {
    CMappedFile file;
    file.Flush();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(MappedFileTest, ASecondOpenKeepsTheFirstViewReadable) {
    testsupport::WriteBytes(dir_.file("1.bin"), {1});
    testsupport::WriteBytes(dir_.file("2.bin"), {2});
    CMappedFile file;
    ASSERT_EQ(file.Open(dir_.file("1.bin").c_str(), 0), 1);
    // This pointer is read again after the second Open, so opening another file must not unmap the
    // first view.
    const std::uint8_t* first = file.GetView();
    ASSERT_EQ(file.Open(dir_.file("2.bin").c_str(), 0), 1);
    EXPECT_EQ(file.GetView()[0], 2);
    EXPECT_EQ(first[0], 1);
}

} // namespace
