// Folder operations on data paths: existence, removal of empty folders,
// renames of files and folders, listing of sub-folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/data_files.h"
#include "platform/folder_listing.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(DataFolders, ExistRemoveRenameAndList) {
    testsupport::TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(dir.path() / "Saves" / "Slot");
    std::ofstream(dir.path() / "Saves" / "Slot" / "a.sav") << "x";
    std::ofstream(dir.path() / "Saves" / "file.txt") << "y";

    struct Case {
        std::string path;
        bool folder;
    };
    const Case cases[] = {{root + "/Saves", true},
                          {root + "\\saves\\slot", true},
                          {root + "/Saves/file.txt", false},
                          {root + "/missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DataFolderExists(c.path), c.folder);
    }

    std::vector<std::string> names;
    ASSERT_TRUE(ListDataSubfolders(root + "/saves", names));
    EXPECT_EQ(names, std::vector<std::string>{"Slot"});
    EXPECT_FALSE(ListDataSubfolders(root + "/missing", names));

    // A folder that holds a file is not removed; renamed, then emptied, it is.
    EXPECT_FALSE(RemoveDataFolder(root + "/Saves/Slot"));
    ASSERT_TRUE(RenameDataPath(root + "\\saves\\slot", root + "/Saves/.old.Slot"));
    EXPECT_FALSE(DataFolderExists(root + "/Saves/Slot"));
    EXPECT_TRUE(DataFileExists(root + "/Saves/.old.Slot/a.sav"));
    EXPECT_EQ(DeleteDataFile(root + "/Saves/.old.Slot/a.sav"), 0);
    EXPECT_TRUE(RemoveDataFolder(root + "/Saves/.old.Slot/"));
    EXPECT_FALSE(DataFolderExists(root + "/Saves/.old.Slot"));
    // Removing what is already gone counts as done; renaming it does not.
    EXPECT_TRUE(RemoveDataFolder(root + "/Saves/.old.Slot"));
    EXPECT_FALSE(RenameDataPath(root + "/Saves/.old.Slot", root + "/Saves/x"));
}

} // namespace
