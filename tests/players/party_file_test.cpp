/*
 * Saves, loads and lists party files in a temporary mp folder. The files come from
 * CPartyFile::Save or are built by the party form writer at a chosen version, and are read back
 * through Load or LoadPartyFileList. The list tests share the one global list behind
 * GetPartyFileList, so they set its folder first and empty it afterwards. What a load listed
 * decides which files a later save of the list may delete, so the order of the two matters. A
 * refused load or save must leave the party and the old file unchanged.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/save_chunk.h"
#include "players/party_file.h"
#include "players/party_fixtures.h"
#include "test_support.h"
#include "writers/party_form_writer.h"
#include "writers/save_chunk_writer.h"
#include "writers/unit_stats_writer.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// The stats image is sized for the given version, so the hero has to go into a file of that
// version. The id depends only on the length of the name: "ayla" gives 1000000004, and "one" and
// "two" get the same id.
partywriter::HeroFields Hero(const std::string& name, std::int32_t version) {
    partywriter::HeroFields h;
    h.name = name;
    h.unitType = "Human Hero";
    h.objectName = name;
    h.unitId = 1000000000 + static_cast<std::int32_t>(name.size());
    h.statsImage =
        unitstatswriter::StatsImage(unitstatswriter::WholeBody(), CUnitStats::ImageLengthForVersion(version));
    h.equippedUnitType = "Human Hero";
    return h;
}

// Two values here are relied on by tests: the gtime variable, to see that listing drops variables,
// and the default money of 10, to tell a file's amount from the party's own.
partywriter::PartyFields Party(std::vector<std::string> heroes, std::int32_t version,
                               std::int32_t money = 10) {
    partywriter::PartyFields f;
    f.zone = "town";
    for (const std::string& name : heroes)
        f.heroes.push_back(Hero(name, version));
    f.variables = {{"gtime", 3.0f}};
    f.money = money;
    return f;
}

class PartyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path().string() + "/mp/";
        std::filesystem::create_directories(folder_);
    }
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    partytest::TestItemSupport items_;
    partytest::TestOutfitter outfitter_;
    TempDir dir_;
    std::string folder_;
};

TEST_F(PartyFileTest, SavesAndLoadsAPartyWithoutLeavingTemporaries) {
    CPartyFile file;
    file.fileName = "4.mp";
    file.party.Init();
    file.party.AddHero("bren", "Human Hero", "Bren");
    file.party.SetMoney(-5);
    file.party.GetVariables().Set("q", 2.0f);
    ASSERT_TRUE(file.Save(folder_));
    // Saving again replaces the file in place.
    ASSERT_TRUE(file.Save(folder_));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"4.mp"});

    CPartyFile back;
    back.fileName = "4.mp";
    ASSERT_TRUE(back.Load(folder_));
    EXPECT_EQ(back.party.GetMoney(), -5);
    EXPECT_FLOAT_EQ(back.party.GetVariables().Get("q"), 2.0f);
    ASSERT_EQ(back.party.GetHeroes().size(), 1u);
    EXPECT_EQ(back.party.GetHeroes()[0].armour.size(), 2u);
}

TEST_F(PartyFileTest, ReadsOlderFilesWithTheirPlainMoney) {
    for (std::int32_t version : {66, 80, 100, 107, 108}) {
        SCOPED_TRACE(version);
        partywriter::WritePartyFile(folder_ + "1.mp", Party({"ayla"}, version, 321), version);
        CPartyFile file;
        file.fileName = "1.mp";
        ASSERT_TRUE(file.Load(folder_));
        EXPECT_EQ(file.party.GetMoney(), 321);
        EXPECT_EQ(file.party.GetHeroes()[0].name, "ayla");
    }
}

TEST_F(PartyFileTest, RefusesDamagedFilesAndKeepsTheParty) {
    const std::vector<std::uint8_t> form = partywriter::BuildPartyForm(Party({"ayla"}, 113), 113, true);
    const std::vector<std::uint8_t> good = writers::BuildSaveChunk(kPartyFileTag, 113, form);
    std::vector<std::uint8_t> cutForm(form.begin(), form.end() - 3);
    // The first five cases change one thing in the good chunk: its tag, version, check value or
    // form. Versions 65 and 114 lie just outside the accepted range of 66 to 113.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"other tag", writers::BuildSaveChunk(kZoneSaveTag, 113, form)},
        {"too old", writers::BuildSaveChunk(kPartyFileTag, 65, form)},
        {"too new", writers::BuildSaveChunk(kPartyFileTag, 114, form)},
        {"check value", writers::BuildSaveChunk(kPartyFileTag, 113, form, 0x12345678u)},
        {"cut payload", writers::BuildSaveChunk(kPartyFileTag, 113, cutForm)},
        {"cut file", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder_ + "2.mp", c.bytes);
        CPartyFile file;
        file.fileName = "2.mp";
        file.party.Init();
        // 77 differs from the 10 stored in the form, so a load that filled the party before
        // finding the damage would show.
        file.party.SetMoney(77);
        EXPECT_FALSE(file.Load(folder_));
        EXPECT_EQ(file.party.GetMoney(), 77);
    }
    CPartyFile missing;
    missing.fileName = "9.mp";
    EXPECT_FALSE(missing.Load(folder_));
}

TEST_F(PartyFileTest, AFailedSaveLeavesTheOldFileByteForByte) {
    partywriter::WritePartyFile(folder_ + "3.mp", Party({"ayla"}, 113), 113);
    const std::vector<std::uint8_t> before = ReadBytes(folder_ + "3.mp");
    CPartyFile file;
    file.fileName = "3.mp";
    file.party.Init();
    // Twenty heroes push the contents past the 512 bytes allowed below; a party that fits would be
    // saved and the test would fail.
    for (int i = 0; i < 20; ++i)
        file.party.AddHero("hero" + std::to_string(i), "Human Hero", "Hero");

    // The file-size limit is reached while the new contents are written.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error; by default the signal would
    // end the whole test program.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and the limit put back before any check, because the limit holds for
    // every file the process writes, such as a test report.
    const bool saved = file.Save(folder_);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(folder_ + "3.mp"), before);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"3.mp"});

    // A folder that does not exist.
    EXPECT_FALSE(file.Save(dir_.path().string() + "/none/"));
    // A file name that is no plain name.
    file.fileName = "../3.mp";
    EXPECT_FALSE(file.Save(folder_ + "x/"));
    EXPECT_EQ(ReadBytes(folder_ + "3.mp"), before);

    // A party too large for any party-file reader: the chunk writer refuses
    // it, and the save says so instead of writing a file nobody can read.
    file.fileName = "3.mp";
    // Dropping the twenty heroes leaves one cause for the refusal: the name alone, at
    // kMaxSaveChunkPayload + 1 characters, is already longer than a payload may be.
    file.party.Clear(true);
    file.party.AddHero("big", "Human Hero", std::string(kMaxSaveChunkPayload + 1, 'n'));
    EXPECT_FALSE(file.Save(folder_));
    EXPECT_EQ(ReadBytes(folder_ + "3.mp"), before);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"3.mp"});
}

TEST_F(PartyFileTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    partywriter::WritePartyFile(folder_ + "3.mp", Party({"ayla"}, 113), 113);
    const std::vector<std::uint8_t> before = ReadBytes(folder_ + "3.mp");
    // Read and search rights still let the old file be opened, but creating or renaming a file
    // needs write permission on the folder. The rights come back before the checks, so the
    // temporary folder can be emptied whatever the outcome.
    std::filesystem::permissions(folder_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CPartyFile file;
    file.fileName = "3.mp";
    file.party.Init();
    const bool saved = file.Save(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(folder_ + "3.mp"), before);
}

// The list is global and outlives each test. TearDown empties it while items_ and outfitter_ still
// exist, so listed parties go before the support behind their items, and no folder or name reaches
// the next test.
class PartyFileListTest : public PartyFileTest {
protected:
    void SetUp() override {
        PartyFileTest::SetUp();
        GetPartyFileList().folder = folder_;
    }
    void TearDown() override {
        GetPartyFileList().folder.clear();
        GetPartyFileList().entries.clear();
        GetPartyFileList().listedNames.clear();
    }
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (const auto& e : GetPartyFileList().entries)
            names.push_back(e->fileName);
        return names;
    }
};

// Two of eight files are listed. 2.mp has two heroes, 0.mp has none and junk.mp is no party file;
// temp.mp, 4.mp.tmp.99 and 5.txt hold good one-hero parties and are passed over for their names.
// An upper-case ending counts too, and 10.MP keeps its spelling.
TEST_F(PartyFileListTest, ListsOneHeroPartiesByFileNumber) {
    partywriter::WritePartyFile(folder_ + "10.MP", Party({"ten"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "2.mp", Party({"two", "three"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "1.mp", Party({"one"}, 107), 107);
    partywriter::WritePartyFile(folder_ + "temp.mp", Party({"backup"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "4.mp.tmp.99", Party({"torn"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "5.txt", Party({"text"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "0.mp", Party({}, 113), 113);
    WriteBytes(folder_ + "junk.mp", {1, 2, 3});
    LoadPartyFileList();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"1.mp", "10.MP"}));
    // Each party was written with gtime, so a count of zero shows that listing drops the
    // variables.
    for (const auto& e : GetPartyFileList().entries)
        EXPECT_EQ(e->party.GetVariables().GetCount(), 0u);
    EXPECT_EQ(GetPartyFileList().entries[1]->party.GetHeroes()[0].name, "ten");
}

// Deletion compares the entries with what was listed: 1.mp was listed and is no longer an entry,
// so its file goes. 2.mp, with two heroes, and junk.mp were never listed and must survive the
// save.
TEST_F(PartyFileListTest, SavingTheListDeletesOnlyWhatThePlayerRemoved) {
    partywriter::WritePartyFile(folder_ + "1.mp", Party({"one"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "3.mp", Party({"three"}, 113), 113);
    partywriter::WritePartyFile(folder_ + "2.mp", Party({"two", "more"}, 113), 113);
    WriteBytes(folder_ + "junk.mp", {1, 2, 3});
    LoadPartyFileList();
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"1.mp", "3.mp"}));
    CPartyFileList& list = GetPartyFileList();
    list.entries.erase(list.entries.begin());
    list.entries[0]->party.SetMoney(1000);
    auto added = std::make_unique<CPartyFile>();
    // 1.mp is still on disk here and 3 is the largest number, so the new file becomes 4.mp.
    added->fileName = NextPartyFileName(folder_);
    added->party.AddHero("new", "Human Hero", "New");
    list.entries.push_back(std::move(added));
    ASSERT_TRUE(SavePartyFileList());
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"2.mp", "3.mp", "4.mp", "junk.mp"}));
    EXPECT_EQ(ReadBytes(folder_ + "junk.mp"), (std::vector<std::uint8_t>{1, 2, 3}));
    LoadPartyFileList();
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"3.mp", "4.mp"}));
    EXPECT_EQ(list.entries[0]->party.GetMoney(), 1000);
}

TEST_F(PartyFileListTest, TheSampleDataFolderListsItsHero) {
    partywriter::WriteSamplePartyFolder(dir_.path().string());
    GetPartyFileList().folder = dir_.path().string() + "/MP\\";
    LoadPartyFileList();
    ASSERT_EQ(ListedNames(), std::vector<std::string>{"1.mp"});
    const CParty& party = GetPartyFileList().entries[0]->party;
    ASSERT_EQ(party.GetHeroes().size(), 1u);
    EXPECT_EQ(party.GetHeroes()[0].unitType, "Hero");
    EXPECT_EQ(party.GetHeroes()[0].unitId, NameToObjectId("samplehero"));
    EXPECT_EQ(party.GetMoney(), 200);
}

// A missing folder is no error: the save reports success and the waiting entry does not appear in
// the test folder.
TEST_F(PartyFileListTest, AnUnsetFolderSavesNothing) {
    GetPartyFileList().folder.clear();
    auto entry = std::make_unique<CPartyFile>();
    entry->fileName = "1.mp";
    GetPartyFileList().entries.push_back(std::move(entry));
    EXPECT_TRUE(SavePartyFileList());
    EXPECT_TRUE(FolderNames().empty());
}

// The result is one more than the largest number, without filling gaps: 1, 2 and 7 give 8. Names
// without a number or with another ending do not count. 99999999999 does not fit 32 bits and is
// ignored, so 5 leads to 6. 2147483647 has no successor, so the lowest free number is taken: 1 and
// 3 are used, giving 2.
TEST_F(PartyFileTest, NextFileNameFollowsTheLargestNumber) {
    const struct {
        std::vector<std::string> names;
        const char* next;
    } cases[] = {
        {{}, "1.mp"},
        {{"1.mp", "2.mp", "7.mp"}, "8.mp"},
        {{"3.MP", "hero.mp", "12.txt"}, "4.mp"},
        {{"5.mp", "99999999999.mp"}, "6.mp"},
        {{"2147483647.mp", "1.mp", "3.mp"}, "2.mp"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        for (const std::string& name : c.names)
            WriteBytes(folder_ + name, {0});
        EXPECT_EQ(NextPartyFileName(folder_), c.next);
    }
}

} // namespace
