/*
 * Checks how a path with backslashes or the wrong letter case is matched to the entries really on
 * disk, and how CRawFile reads and writes through such paths. Each test builds its own temporary
 * folder, so the exact spelling on disk is known. The second test takes one CRawFile object
 * through several opens, so its steps depend on their order.
 */
#include "platform/raw_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(HostPath, BackslashesAndLetterCaseOfEachPart) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Data" / "Maps");
    testsupport::WriteBytes((dir.path() / "Data" / "Maps" / "First.MPR").string(), {1, 2, 3});
    const std::string root = dir.path().string();
    struct Case {
        std::string given;
        std::string expected;
    } cases[] = {
        {root + "\\data\\maps\\first.mpr", root + "/Data/Maps/First.MPR"},
        {root + "/DATA/MAPS/FIRST.mpr", root + "/Data/Maps/First.MPR"},
        {root + "/Data/Maps/First.MPR", root + "/Data/Maps/First.MPR"},
        {root + "\\data\\maps\\", root + "/Data/Maps/"},
        // A part that matches nothing stays as given; the parts before it are found.
        {root + "\\data\\missing\\x.mpr", root + "/Data/missing/x.mpr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveHostPath(c.given), c.expected) << c.given;
}

TEST(HostPath, FilesReadWriteSeekAndLength) {
    testsupport::TempDir dir;
    const std::string path = dir.file("Save.DAT");
    CRawFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CRawFile::Mode::CreateWrite));
    const char text[] = "0123456789";
    EXPECT_EQ(file.Write(text, 10), 10);
    EXPECT_EQ(file.GetLength(), 10);
    file.Close();

    // The file was created as Save.DAT, so where letter case counts this succeeds only if Open
    // resolves the path itself.
    const std::string other = dir.path().string() + "\\save.dat";
    ASSERT_TRUE(file.Open(other.c_str(), CRawFile::Mode::Read));
    EXPECT_EQ(file.GetLength(), 10);
    ASSERT_TRUE(file.Seek(6));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 4); // only four bytes are left
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_EQ(file.Write(text, 1), 0); // opened for reading
    file.Close();

    EXPECT_FALSE(file.Open(dir.file("absent.dat").c_str(), CRawFile::Mode::Read));
    EXPECT_FALSE(file.Open(dir.path().string().c_str(), CRawFile::Mode::Read)); // a folder
    // After a failed open the object holds no file, and reading or asking for the length gives 0.
    EXPECT_EQ(file.Read(buffer, 1), 0);
    EXPECT_EQ(file.GetLength(), 0);
}
