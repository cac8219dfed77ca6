// Saved-game slots: the description file read and written, the slot list
// built from real folders, slot numbers, deleting beside links, the space
// rule, and the picture and time texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "ui/screens/save_slots.h"
#include "world/saved_games.h"
#include "writers/save_slot_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace saveslots;

// Copies by range, so zero bytes inside the data survive; the fixture writers give byte vectors
// while the slot code works on strings.
std::string Str(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// Starts out empty, so a plain MapTexts stands for a game with no texts at all. A failed lookup
// clears the output and returns false.
struct MapTexts : ISlotTexts {
    std::map<std::string, std::string> strings;
    std::map<std::string, std::string> entries;
    bool GetString(const std::string& key, std::string& text) override {
        const auto it = strings.find(key);
        text = it == strings.end() ? std::string() : it->second;
        return it != strings.end();
    }
    bool GetFirstLine(const std::string& entry, std::string& line) override {
        const auto it = entries.find(entry);
        line = it == entries.end() ? std::string() : it->second;
        return it != entries.end();
    }
};

// The entry "zone empty" is found but has a blank first line, a case apart from a zone with no
// entry.
MapTexts SampleTexts() {
    MapTexts t;
    t.strings = {{"save_quick", "Quick save"},
                 {"save_auto_enter", "Autosave (entry)"},
                 {"save_auto_exit", "Autosave (exit)"},
                 {"save_camp", "Camp"}};
    t.entries = {{"zone gz1g", "Old Bridge"}, {"thalm thalm1", "Northern Thalm"}, {"zone empty", ""}};
    return t;
}

// Fills in every field whatever the version; which of them reach the file depends on the version,
// as the version test below shows.
writers::SaveInfoFields Fields(int version) {
    writers::SaveInfoFields f;
    f.version = version;
    f.gameTime = 30.5f;
    f.thalmName = "thalm1";
    f.zoneName = "gz1g";
    f.saveTime = 1700000000;
    f.displayName = "before the bridge";
    return f;
}

TEST(SaveInfoFile, WrittenRecordReadsBackAndMatchesTheFixtureWriter) {
    SaveInfoRecord r;
    r.gameTime = 30.5f;
    r.thalmName = "thalm1";
    r.zoneName = "gz1g";
    r.saveTime = 1700000000;
    r.displayName = "before the bridge";
    const std::string bytes = EncodeSaveInfo(r);
    // Comparing with the separate fixture writer catches a layout mistake that EncodeSaveInfo and
    // DecodeSaveInfo might share and that a round trip would hide. The record's version is not set
    // here, so this also fixes its default at 3.
    EXPECT_EQ(bytes, Str(writers::SaveInfoBytes(Fields(3))));
    SaveInfoRecord back;
    ASSERT_EQ(DecodeSaveInfo(bytes, back), InfoStatus::Read);
    EXPECT_EQ(back.version, 3);
    EXPECT_EQ(back.gameTime, 30.5f);
    EXPECT_EQ(back.thalmName, "thalm1");
    EXPECT_EQ(back.zoneName, "gz1g");
    EXPECT_EQ(back.saveTime, 1700000000);
    EXPECT_EQ(back.displayName, "before the bridge");
    // Over-long strings are cut when written, so the file stays readable.
    r.displayName = std::string(400, 'n');
    // Without the cut the file would be refused on reading: 255 bytes is the longest string
    // accepted, and 256 counts as broken.
    ASSERT_EQ(DecodeSaveInfo(EncodeSaveInfo(r), back), InfoStatus::Read);
    EXPECT_EQ(back.displayName, std::string(255, 'n'));
}

// Each version adds one field at the end: 2 the save time, 3 the display name. A field the file
// lacks must read as 0 or empty, not as an error.
TEST(SaveInfoFile, VersionsOneToThreeReadTheirFields) {
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        SaveInfoRecord r;
        ASSERT_EQ(DecodeSaveInfo(Str(writers::SaveInfoBytes(Fields(version))), r), InfoStatus::Read);
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(r.zoneName, "gz1g");
        EXPECT_EQ(r.saveTime, version > 1 ? 1700000000 : 0);
        EXPECT_EQ(r.displayName, version > 2 ? "before the bridge" : "");
    }
}

// A bad magic or an unknown version gives WrongSignature, and anything cut or unterminated gives
// Broken. The slot list treats the two differently, so they must not be mixed up.
TEST(SaveInfoFile, DamagedFilesAreRefusedWithNothingHalfRead) {
    struct Case {
        const char* what;
        writers::SaveInfoFields fields;
        InfoStatus want;
    };
    std::vector<Case> cases;
    // Each case starts from a good version 3 record and changes only what it names, so the
    // expected status has a single cause.
    auto add = [&](const char* what, auto change, InfoStatus want) {
        writers::SaveInfoFields f = Fields(3);
        change(f);
        cases.push_back({what, f, want});
    };
    add(
        "wrong magic", [](auto& f) { f.magic = 274; }, InfoStatus::WrongSignature);
    add(
        "version 0", [](auto& f) { f.version = 0; }, InfoStatus::WrongSignature);
    add(
        "version 4", [](auto& f) { f.version = 4; }, InfoStatus::WrongSignature);
    add(
        "unterminated name", [](auto& f) { f.unterminated = true; }, InfoStatus::Broken);
    // In version 1 the zone is the last string, so the missing terminator falls there and not in
    // the display name.
    add(
        "unterminated zone, version 1", [](auto& f) { f.version = 1, f.unterminated = true; },
        InfoStatus::Broken);
    add(
        "256-byte thalm", [](auto& f) { f.thalmName = std::string(256, 't'); }, InfoStatus::Broken);
    add(
        "signature only", [](auto& f) { f.cutTo = 8; }, InfoStatus::Broken);
    add(
        "half a magic", [](auto& f) { f.cutTo = 2; }, InfoStatus::Broken);
    add(
        "empty", [](auto& f) { f.cutTo = 0; }, InfoStatus::Broken);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveInfoRecord r;
        // A marker in the output record: a refused file must leave it as it was, even when some
        // fields had been read before the damage.
        r.zoneName = "untouched";
        EXPECT_EQ(DecodeSaveInfo(Str(writers::SaveInfoBytes(c.fields)), r), c.want);
        EXPECT_EQ(r.zoneName, "untouched");
    }
    // A 255-byte string is the longest read.
    writers::SaveInfoFields longest = Fields(3);
    // The upper limit from the good side: 255 bytes pass, where the 256-byte case above fails.
    longest.thalmName = std::string(255, 't');
    SaveInfoRecord r;
    ASSERT_EQ(DecodeSaveInfo(Str(writers::SaveInfoBytes(longest)), r), InfoStatus::Read);
    EXPECT_EQ(r.thalmName.size(), 255u);
    // Every cut of a whole file short of its end is refused.
    const std::string whole = Str(writers::SaveInfoBytes(Fields(3)));
    // Starts at 0 and stops one byte short of the full size. Cuts inside the signature must give
    // Broken too, not WrongSignature.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SaveInfoRecord cut;
        EXPECT_EQ(DecodeSaveInfo(whole.substr(0, n), cut), InfoStatus::Broken) << n;
    }
}

// Reading starts at index 4 and stops at the first character that is not a digit, so save0012x
// gives 12 and savegame gives 0. Larger values are held at 2147483646.
TEST(SlotNumbers, LeadingDigitsAfterTheFourthCharacterSaturate) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"save12", 12},
        {"saveq", 0},
        {"savegame", 0},
        {"save", 0},
        {"save0012x", 12},
        {"SAVE7", 7},
        {"save2147483646", 2147483646},
        {"save2147483647", 2147483646},
        {"save99999999999999999999", 2147483646}};
    for (const auto& [name, number] : cases)
        EXPECT_EQ(SlotNumberOf(name), number) << name;
    EXPECT_EQ(NextSlotFolder(0), "save1");
    EXPECT_EQ(NextSlotFolder(10), "save11");
    // The cap is one below the largest 32-bit value, so adding 1 for the next folder cannot
    // overflow.
    EXPECT_EQ(NextSlotFolder(kMaxSlotNumber), "save2147483647");
    // Slot names are matched without regard to case, as folders may be spelled either way.
    EXPECT_TRUE(IsQuickSlotName("SaveQ"));
    EXPECT_TRUE(IsQuickSlotName("savea"));
    EXPECT_TRUE(IsQuickSlotName("saveB"));
    EXPECT_FALSE(IsQuickSlotName("save1"));
    EXPECT_TRUE(IsSlotFolderName("Save3"));
    EXPECT_FALSE(IsSlotFolderName(".new.save3"));
    EXPECT_FALSE(IsSlotFolderName(".old.save3"));
    EXPECT_FALSE(IsSlotFolderName("current"));
}

// Gives each test its own temporary folder. The saves folder inside it appears only when a test
// builds a slot, which the test without one depends on.
class SlotFolders : public ::testing::Test {
protected:
    // Ends in a backslash because slot names are appended to it directly; SavesPath is the same
    // folder for std::filesystem calls.
    std::string Saves() const { return dir.path().string() + "/saves\\"; }
    fs::path SavesPath() const { return dir.path() / "saves"; }
    void Slot(const std::string& folder, const writers::SaveInfoFields& f, bool withInfo = true) {
        writers::BuildSlotFolder(SavesPath().string(), folder, f, withInfo, 7);
    }
    testsupport::TempDir dir;
    MapTexts texts = SampleTexts();
};

TEST_F(SlotFolders, ListHoldsRealSlotFoldersNewestFirstAndNumbersPastTheHighest) {
    writers::SaveInfoFields f = Fields(3);
    f.saveTime = 300;
    Slot("save3", f);
    f.saveTime = 1000;
    Slot("save10", f);
    f.saveTime = 500;
    f.displayName.clear();
    Slot("saveq", f);
    f.displayName = "named";
    // The same time as saveq, so the expected order below also covers a tie.
    f.saveTime = 500;
    Slot("SaveGame", f);
    Slot("save5", Fields(1)); // version 1: no time
    writers::SaveInfoFields bad = Fields(3);
    bad.magic = 1;
    Slot("save6", bad);              // wrong signature
    Slot("save7", Fields(3), false); // no info.sav: broken
    bad = Fields(3);
    bad.unterminated = true;
    Slot("save8", bad); // damaged: broken
    // Never listed: the current game, staging folders, a file and a link.
    Slot("current", Fields(3));
    Slot(".new.save20", Fields(3));
    Slot(".old.save21", Fields(3));
    testsupport::WriteBytes((SavesPath() / "save30").string(), {1, 2, 3});
    // The link leads to a valid slot, so it would be listed, and would raise the highest number to
    // 40, if links were followed.
    fs::create_directory_symlink(SavesPath() / "save10", SavesPath() / "save40");

    const SlotList list = BuildSlotList(PlatformSaveFiles(), Saves(), texts);
    std::vector<std::string> order;
    for (const SaveSlotInfo& s : list.slots)
        order.push_back(s.folder);
    // Newest first: 1000, the two at 500, then 300. The slots without a usable time, save5 to
    // save8, come last in name order.
    EXPECT_EQ(order, (std::vector<std::string>{"save10", "SaveGame", "saveq", "save3", "save5", "save6",
                                               "save7", "save8"}));
    // The skipped entries carry the numbers 20, 21, 30 and 40. None may count here, or the next
    // new slot would jump past save11.
    EXPECT_EQ(list.highestNumber, 10);
    EXPECT_EQ(NextSlotFolder(list.highestNumber), "save11");

    std::map<std::string, SaveSlotInfo> by;
    for (const SaveSlotInfo& s : list.slots)
        by[s.folder] = s;
    // The file holds an empty display name, so the quick slot's default text is used; SaveGame at
    // the same time keeps its own.
    EXPECT_EQ(by["saveq"].displayName, "Quick save");
    EXPECT_EQ(by["SaveGame"].displayName, "named");
    EXPECT_TRUE(by["save10"].detailed);
    EXPECT_EQ(by["save10"].zoneName, "gz1g");
    EXPECT_EQ(by["save5"].displayName, "Old Bridge"); // version 1 falls back to the zone title
    EXPECT_FALSE(by["save5"].detailed);
    EXPECT_EQ(by["save5"].saveTime, 0);
    EXPECT_FALSE(by["save6"].broken); // loadable, default name, nothing read
    EXPECT_FALSE(by["save6"].detailed);
    EXPECT_EQ(by["save6"].zoneName, "");
    // With no zone name read there is no title to look up, so the default ends at the save_camp
    // text.
    EXPECT_EQ(by["save6"].displayName, "Camp");
    // A missing info.sav and a damaged one end the same way: marked broken, with a fixed name and
    // time 0, and nothing from the file shown.
    for (const char* broken : {"save7", "save8"}) {
        EXPECT_TRUE(by[broken].broken) << broken;
        EXPECT_EQ(by[broken].displayName, "Error Save");
        EXPECT_EQ(by[broken].saveTime, 0);
        EXPECT_FALSE(by[broken].detailed);
    }
}

// A missing saves folder is no error: the highest number stays 0, which makes the first slot
// save1.
TEST_F(SlotFolders, NoSavesFolderGivesAnEmptyListAndFirstNumber) {
    const SlotList list = BuildSlotList(PlatformSaveFiles(), Saves(), texts);
    EXPECT_TRUE(list.slots.empty());
    EXPECT_EQ(NextSlotFolder(list.highestNumber), "save1");
}

TEST_F(SlotFolders, DefaultNamesAndTitles) {
    SaveSlotInfo s;
    for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
             {"SAVEA", "Autosave (entry)"}, {"saveb", "Autosave (exit)"}, {"saveq", "Quick save"}}) {
        // One record serves all three folders, so SetDefaultName must replace a name that is
        // already there.
        s.folder = folder;
        s.SetDefaultName(texts);
        EXPECT_EQ(s.displayName, name);
    }
    s.folder = "save4";
    s.zoneName = "gz1g";
    s.thalmName = "thalm1";
    s.SetDefaultName(texts);
    EXPECT_EQ(s.displayName, "Old Bridge");
    EXPECT_EQ(s.GetThalmTitle(texts), "Northern Thalm");
    // Neither name has an entry. The zone falls back to the save_camp text, the thalm to a fixed
    // word.
    s.zoneName = "nowhere";
    s.thalmName = "nothalm";
    EXPECT_EQ(s.GetZoneTitle(texts), "Camp");
    EXPECT_EQ(s.GetThalmTitle(texts), "Unknown");
    s.zoneName = "empty"; // an entry with an empty first line
    EXPECT_EQ(s.GetZoneTitle(texts), "Camp");
    MapTexts none;
    // When even save_camp has no text, the key itself is returned, so the title is not blank.
    EXPECT_EQ(s.GetZoneTitle(none), "save_camp");
}

// Three kinds of link lie in the slot: to a file, to a folder and to nothing. Each must be removed
// as a link, or the slot folder would not come away and outside files could be lost.
TEST_F(SlotFolders, DeleteRemovesFilesAndLinksButNeverWhatTheyPointAt) {
    Slot("save2", Fields(3));
    const fs::path slot = SavesPath() / "save2";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside / "inner");
    testsupport::WriteBytes((outside / "keep.txt").string(), {9, 9});
    testsupport::WriteBytes((outside / "inner" / "deep.txt").string(), {8});
    fs::create_symlink(outside / "keep.txt", slot / "linked.sav");
    fs::create_directory_symlink(outside / "inner", slot / "linkdir");
    fs::create_symlink(outside / "gone", slot / "dangling");

    std::string error;
    EXPECT_TRUE(DeleteSlot(PlatformSaveFiles(), Saves(), "save2", error)) << error;
    // symlink_status does not follow links, so this would also notice a link left in the slot's
    // place.
    EXPECT_FALSE(fs::exists(fs::symlink_status(slot)));
    // Contents are compared, not just existence, so a file emptied through its link would fail
    // too.
    EXPECT_EQ(testsupport::ReadBytes((outside / "keep.txt").string()), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(testsupport::ReadBytes((outside / "inner" / "deep.txt").string()),
              (std::vector<std::uint8_t>{8}));
}

TEST_F(SlotFolders, AFolderLeftBehindStaysListedWithTheReason) {
    Slot("save2", Fields(3));
    // DeleteSlot does not remove real subfolders, so this one keeps save2 from being removed.
    fs::create_directories(SavesPath() / "save2" / "sub");
    std::string error;
    EXPECT_FALSE(DeleteSlot(PlatformSaveFiles(), Saves(), "save2", error));
    EXPECT_NE(error.find("save2"), std::string::npos);
    // The files go even though the folder stays. With info.sav gone, the leftover slot lists as
    // broken, and the player can see it.
    EXPECT_FALSE(fs::exists(SavesPath() / "save2" / "info.sav"));
    const SlotList list = BuildSlotList(PlatformSaveFiles(), Saves(), texts);
    ASSERT_EQ(list.slots.size(), 1u);
    EXPECT_TRUE(list.slots[0].broken);
    // A name that is no slot folder is never deleted.
    EXPECT_FALSE(DeleteSlot(PlatformSaveFiles(), Saves(), "..", error));
    EXPECT_FALSE(DeleteSlot(PlatformSaveFiles(), Saves(), "current", error));
}

// A picture is 256 x 192 pixels of two bytes, 98304 bytes. A 200000-byte file is read only up to
// there; a 1000-byte one succeeds with what it has.
TEST_F(SlotFolders, PictureFilesAreReadOnlyAsFarAsAPictureGoes) {
    const std::string path = dir.file("big.sav");
    testsupport::WriteBytes(path, writers::ShotBytes(3, 200000));
    std::string bytes;
    ASSERT_TRUE(PlatformSaveFiles().ReadFilePrefix(path, kShotBytes, bytes));
    EXPECT_EQ(bytes, Str(writers::ShotBytes(3)));
    testsupport::WriteBytes(path, writers::ShotBytes(3, 1000));
    ASSERT_TRUE(PlatformSaveFiles().ReadFilePrefix(path, kShotBytes, bytes));
    EXPECT_EQ(bytes.size(), 1000u);
    // A file that is missing and a path that is a folder both return false, unlike a file that is
    // merely short.
    EXPECT_FALSE(PlatformSaveFiles().ReadFilePrefix(dir.file("missing.sav"), kShotBytes, bytes));
    EXPECT_FALSE(PlatformSaveFiles().ReadFilePrefix(dir.path().string(), kShotBytes, bytes));
}

TEST(SaveSpace, StartsWhenUnknownOrEnough) {
    const std::int64_t needed = 3000000000LL; // past 2 GiB: no wrap into "enough"
    // Zero free bytes means that the amount is unknown, and saving is allowed; a known single
    // byte, checked below, is refused.
    EXPECT_TRUE(HasSaveSpace(0, needed));
    EXPECT_FALSE(HasSaveSpace(needed - 1, needed));
    EXPECT_TRUE(HasSaveSpace(needed, needed));
    // Cut to 32 signed bits, 3000000000 would become -1294967296, and one free byte would look
    // like enough.
    EXPECT_FALSE(HasSaveSpace(1, needed));
}

TEST(SlotTexts, GameTimeSaturatesAndDatesAreLocal) {
    EXPECT_EQ(GameMinutes(25.5f), 1530);
    // NaN and values out of range need their own handling, since converting them straight to an
    // integer is undefined in C++.
    EXPECT_EQ(GameMinutes(std::nanf("")), 0);
    EXPECT_EQ(GameMinutes(1e30f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(GameMinutes(-1e30f), std::numeric_limits<std::int32_t>::min());
    // 1530 minutes are one day of 1440 and 90 more: the day is counted from 1, so day 2, and 90
    // minutes are 1:30.
    EXPECT_EQ(FormatGameTime("Day", 25.5f), "Day  2,  1:30");
    EXPECT_EQ(FormatGameTime("Day", 0.0f), "Day  1,  0:00");
    EXPECT_EQ(FormatGameTime("Day", std::nanf("")), "Day  1,  0:00");
    // The capped 2147483647 minutes hold 1491308 whole days with 127 minutes left, hence day
    // 1491309 and 2:07.
    EXPECT_EQ(FormatGameTime("Day", 1e30f), "Day  1491309,  2:07");

    const char* before = std::getenv("TZ");
    // Copied at once, because the setenv call below may invalidate the pointer that getenv
    // returned.
    const std::string saved = before ? before : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(FormatSaveDate(0), "01/01, 00:00");
    // 31 days after the first of January is the first of February, so the text puts the day before
    // the month.
    EXPECT_EQ(FormatSaveDate(31 * 86400 + 5 * 3600 + 7 * 60), "01/02, 05:07");
    // A zone that was unset is removed again and not set to an empty string, so later tests see
    // the environment as it was.
    if (before)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    // One byte over the limit is cut to 60; shorter names pass unchanged.
    EXPECT_EQ(CutName(std::string(61, 'x')), std::string(60, 'x'));
    EXPECT_EQ(CutName("short"), "short");
}

TEST(SlotPicture, RowsGoAtThePitchAndNeverPastThePicture) {
    // Wider than the 512 bytes of a picture row, which leaves 88 bytes at the end of each texture
    // row that must not be written.
    const std::size_t pitch = 600;
    const int rows = 256;
    const std::string whole = Str(writers::ShotBytes(100));
    ASSERT_EQ(whole.size(), kShotBytes);
    // The filler value shows up any byte written outside the picture.
    std::vector<std::uint8_t> texture(pitch * rows, 0xEE);
    // The texture has 256 rows and the file 5000 bytes too many, yet copying stops at the
    // picture's 192 rows.
    EXPECT_EQ(CopyShotRows(whole + std::string(5000, 'x'), texture.data(), pitch, rows), 192);
    for (int y : {0, 1, 191}) {
        EXPECT_EQ(std::memcmp(texture.data() + y * pitch, whole.data() + y * 512, 512), 0) << y;
        EXPECT_EQ(texture[y * pitch + 512], 0xEE) << y; // the pitch's tail stays
    }
    // The first byte of the row after the picture still holds the filler.
    EXPECT_EQ(texture[192 * pitch], 0xEE);

    // A short file fills only as far as it goes.
    std::vector<std::uint8_t> partial(pitch * rows, 0xEE);
    // 700 bytes make one full row of 512 and 188 bytes of a second. The partial row counts, so the
    // result is 2, and its remainder keeps the filler.
    EXPECT_EQ(CopyShotRows(whole.substr(0, 700), partial.data(), pitch, rows), 2);
    EXPECT_EQ(std::memcmp(partial.data() + pitch, whole.data() + 512, 188), 0);
    EXPECT_EQ(partial[pitch + 188], 0xEE);
    // A texture narrower than a row takes nothing.
    EXPECT_EQ(CopyShotRows(whole, partial.data(), 100, rows), 0);

    std::vector<std::uint16_t> picture(256 * 192);
    // Values rise by one from 100, the same number given to ShotBytes above. The largest is 49251,
    // so none wraps in 16 bits.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint16_t>(100 + i);
    EXPECT_EQ(EncodeShot(picture), whole);
    // A picture of the wrong size gives a full-length block of zeros, so the file written still
    // has the expected size.
    EXPECT_EQ(EncodeShot({1, 2, 3}), std::string(kShotBytes, '\0'));
}

} // namespace
