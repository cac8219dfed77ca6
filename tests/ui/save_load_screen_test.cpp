// The save and load screen over real slot folders and a recording game:
// saving into the new row or over a slot, the boxes it asks and their
// answers, a failed save, loading, deleting, the list's keys and the name
// editor; and the quick saves without a screen.
#include "ui/screens/save_load_screen.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "platform/window_messages.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_bar.h"
#include "writers/save_slot_writer.h"

namespace {

namespace fs = std::filesystem;
using saveslots::SaveSlotInfo;

// A missing key empties the output and returns false, so a test can tell "not found" from "found
// but blank" by the return value alone.
struct MapTexts : saveslots::ISlotTexts {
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
    std::map<std::string, std::string> strings{{"save_quick", "Quick save"}, {"save_camp", "Camp"}};
    std::map<std::string, std::string> entries{{"zone gz1g", "Old Bridge"},
                                               {"thalm thalm1", "Northern Thalm"}};
};

// The running game: saves write the slot's extra files where the game flow
// would put them (or fail with a reason), loads and sounds are recorded.
class RecordingGame : public ISaveGameHost {
public:
    // The path must end in its separator, because SaveGame appends the slot folder's name straight
    // to it.
    explicit RecordingGame(std::string saves) : saves_(std::move(saves)) {}
    ISaveFileOps& Files() override { return PlatformSaveFiles(); }
    saveslots::ISlotTexts& Texts() override { return texts; }
    std::string SavesFolder() override { return saves_; }
    bool IsNetworkGame() override { return network; }
    std::int64_t FreeDiskBytes() override { return freeBytes; }
    std::int64_t SaveSpaceNeeded() override { return 5000; }
    // Counted in hours: 25.5 is 1530 minutes, one whole day and 90 minutes over, which the details
    // show as day 2, 1:30.
    float GameTime() override { return 25.5f; }
    std::string ZoneName() override { return "gz1g"; }
    std::string ThalmName() override { return "thalm1"; }
    // The folder is recorded before the failure check, so saves counts attempts, not successes.
    // With a failReason set the call returns before touching the disk, which lets a test compare
    // the folder before and after.
    bool SaveGame(const std::string& folder, const std::vector<CGameFlow::ExtraFile>& extras,
                  std::string& error) override {
        saves.push_back(folder);
        // Kept on failure as well. The tests rely on the order: index 0 holds the description that
        // DecodeSaveInfo reads, index 1 the picture.
        lastExtras = extras;
        if (!failReason.empty()) {
            error = failReason;
            return false;
        }
        // The folder has to exist before the extra files can be written into it.
        PlatformSaveFiles().MakeFolder(saves_ + folder);
        for (const auto& file : extras)
            PlatformSaveFiles().WriteFile(saves_ + folder + "\\" + file.name, file.bytes);
        return true;
    }
    void RequestLoad(const std::string& folder) override { loads.push_back(folder); }
    void StopSounds() override { ++stops; }
    // A fixed moment, so the saved time can be compared exactly.
    std::int32_t Now() override { return 1800000000; }
    void Log(const std::string& text) override { log.push_back(text); }

    MapTexts texts;
    bool network = false;
    // Zero counts as unknown and lets a save go ahead, so tests that leave it alone are not
    // stopped by the space check. Against the 5000 bytes needed, 4999 is refused and 5000 is
    // enough.
    std::int64_t freeBytes = 0;
    std::string failReason;
    std::vector<std::string> saves;
    std::vector<std::string> loads;
    std::vector<std::string> log;
    std::vector<CGameFlow::ExtraFile> lastExtras;
    int stops = 0;

private:
    std::string saves_;
};

// Sits under the screen being tested and collects the command codes that reach it. An empty
// answers list therefore means that the screen above has reported nothing.
class Below : public CInterfaceScreen {
public:
    explicit Below(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(code); }
    std::vector<int> answers;
};

constexpr int kRowX = 200;
// Gives the middle of a list row: rows start at 108 and are 24 high, so row 2 is at 108 + 48 + 12
// = 168. Rows count from the top visible one, not from the first slot.
int RowY(int row) {
    return 108 + 24 * row + 12;
}

class SaveLoadScreenTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // Static, so the pointer handed to Open stays valid after SetUp returns.
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        shell_.texts = {{"overwrite_msg", "Overwrite?"}, {"delete_msg", "Delete?"}, {"save_day", "Day"}};
        InstallSoundManager(&sounds_);
        auto below = std::make_unique<Below>(&ui_);
        // The raw pointer is taken before the move, since the interface owns the screen
        // afterwards; below_ must not be used once the screens are closed.
        below_ = below.get();
        ui_.SetScreen(std::move(below));
        game_ = std::make_unique<RecordingGame>(Saves());
    }
    // Order matters: the screens close while the game and the sound manager still exist, then the
    // manager is uninstalled before its member object is destroyed, and the base class cleans up
    // last.
    void TearDown() override {
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    // Ends in a backslash because slot names are appended directly. SavesPath names the same
    // folder for std::filesystem, which on POSIX would take that backslash for part of a file
    // name.
    std::string Saves() const { return dir_.path().string() + "/saves\\"; }
    fs::path SavesPath() const { return dir_.path() / "saves"; }
    // Builds a slot on disk; with info false it gets no info.sav and so lists as broken. The last
    // argument passed on comes from the time, so slots saved at 100, 200 and 300 differ in it.
    void Slot(const std::string& folder, std::int32_t time, const std::string& name = "", bool info = true) {
        writers::SaveInfoFields f;
        f.gameTime = 10.0f;
        f.thalmName = "thalm1";
        f.zoneName = "gz1g";
        f.saveTime = time;
        f.displayName = name;
        writers::BuildSlotFolder(SavesPath().string(), folder, f, info, static_cast<int>(time % 1000));
    }
    // The interface owns the screen; the returned pointer is good only until that screen closes,
    // so a test that saves and goes on must open a new one.
    CSaveLoadScreen* OpenScreen(bool save, bool slide = false) {
        auto screen = std::make_unique<CSaveLoadScreen>(&ui_, *game_, save, slide);
        CSaveLoadScreen* raw = screen.get();
        ui_.PushScreen(std::move(screen), false, true);
        return raw;
    }
    // Sends no character message, so keys pressed this way enter no text; Type does that part.
    void Key(int key) {
        ui_.OnKeyDown(key, 1, 0);
        ui_.OnKeyUp(key, 1, 0);
    }
    void Type(const std::string& text) {
        // The cast keeps bytes above 127 from arriving as negative codes where char is signed.
        for (char c : text)
            ui_.OnChar(static_cast<unsigned char>(c), 1, 0);
    }
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
    }
    // Other kinds of request are left out, so back() is the last sound started.
    std::vector<std::string> Sounds() {
        std::vector<std::string> names;
        for (const auto& r : sounds_.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlay)
                names.push_back(r.name);
        return names;
    }
    // Null when the top screen is something other than a message box, so tests check the result
    // before using it.
    CMessageBoxScreen* TopBox() { return dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen()); }

    std::unique_ptr<RecordingGame> game_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    Below* below_ = nullptr;
};

// With no folders on disk the list still has one row, the new slot. Nothing exists to overwrite,
// so Return saves without a box in between.
TEST_F(SaveLoadScreenTest, SaveModeWithoutSlotsSavesTheNewRowAtOnce) {
    CSaveLoadScreen* screen = OpenScreen(true);
    ASSERT_EQ(screen->GetSlots().size(), 1u);
    // No slot has a number yet, so the highest is 0 and the new row takes 0 + 1.
    EXPECT_EQ(screen->GetSlots()[0].folder, "save1");
    EXPECT_EQ(screen->GetSelection(), 0);
    EXPECT_EQ(screen->GetRowTexts(), std::vector<std::string>{"Old Bridge|"}); // no date
    // The new row has no files to read, so its details come from the running game: the titles of
    // thalm1 and gz1g and the time 25.5.
    EXPECT_EQ(screen->GetDetailTexts(),
              (std::vector<std::string>{"Northern Thalm", "Old Bridge", "Day  2,  1:30", "save1"}));
    Key(platform::kVkDelete); // the name editor's Delete, never the delete box
    EXPECT_EQ(ui_.GetTopScreen(), screen);
    Type("My save");
    Key(platform::kVkReturn);
    ui_.Update();
    ASSERT_EQ(game_->saves, std::vector<std::string>{"save1"});
    EXPECT_EQ(below_->answers, std::vector<int>{CSaveLoadScreen::kSaved});
    // The slot's files describe the running game with the typed name.
    std::string bytes;
    // Reads back what RecordingGame wrote from the extra files, so this covers both the file names
    // and their contents as the screen supplied them.
    ASSERT_TRUE(PlatformSaveFiles().ReadFile(Saves() + "save1\\info.sav", bytes));
    saveslots::SaveInfoRecord info;
    ASSERT_EQ(saveslots::DecodeSaveInfo(bytes, info), saveslots::InfoStatus::Read);
    EXPECT_EQ(info.displayName, "My save");
    EXPECT_EQ(info.zoneName, "gz1g");
    EXPECT_EQ(info.thalmName, "thalm1");
    EXPECT_EQ(info.gameTime, 25.5f);
    EXPECT_EQ(info.saveTime, 1800000000);
    ASSERT_TRUE(PlatformSaveFiles().ReadFile(Saves() + "save1\\shot.sav", bytes));
    EXPECT_EQ(bytes.size(), saveslots::kShotBytes);
}

// Load mode adds no new row, so an empty folder leaves the selection at -1. Return, a double click
// and the delete button must each cope with having no slot.
TEST_F(SaveLoadScreenTest, LoadModeWithoutSlotsHasNothingToDo) {
    CSaveLoadScreen* screen = OpenScreen(false);
    EXPECT_EQ(screen->GetSelection(), -1);
    Key(platform::kVkReturn);
    ui_.OnLButtonDblClk(1, kRowX, RowY(0));
    Click(400, 550); // delete
    EXPECT_EQ(ui_.GetTopScreen(), screen);
    EXPECT_TRUE(game_->loads.empty());
    EXPECT_TRUE(screen->GetShownPicture().empty());
}

TEST_F(SaveLoadScreenTest, OverwritingAsksFirstAndKeepsTheOldNameUnlessOneIsTyped) {
    Slot("save3", 100, "Old name");
    Slot("save10", 200, "Newer");
    CSaveLoadScreen* screen = OpenScreen(true);
    ASSERT_EQ(screen->GetSlots().size(), 3u);
    // The highest number is 10, so the new row is save11 and stands first. The real slots follow
    // newest first: save10 (200), then save3 (100) in row 2.
    EXPECT_EQ(screen->GetSlots()[0].folder, "save11");
    EXPECT_EQ(screen->GetSlots()[2].folder, "save3");
    Click(kRowX, RowY(2));
    EXPECT_EQ(screen->GetEditName(), "Old name");
    // The name was not touched, so the save must carry the old one over instead of writing an
    // empty name.
    Key(platform::kVkReturn);
    CMessageBoxScreen* box = TopBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), CSaveLoadScreen::kOverwriteBox);
    EXPECT_EQ(box->GetBody(), "Overwrite?");
    // The first Return has only asked; the game is not called until the box is answered.
    EXPECT_TRUE(game_->saves.empty());
    Key(platform::kVkReturn); // OK on the box
    ui_.Update();
    ASSERT_EQ(game_->saves, std::vector<std::string>{"save3"});
    saveslots::SaveInfoRecord info;
    ASSERT_EQ(saveslots::DecodeSaveInfo(game_->lastExtras.at(0).bytes, info), saveslots::InfoStatus::Read);
    EXPECT_EQ(info.displayName, "Old name");
    EXPECT_EQ(info.zoneName, "gz1g");

    // Cancel on the box saves nothing.
    screen = OpenScreen(true);
    // The overwrite gave save3 the time 1800000000, which puts it before save10 (200), so row 1 is
    // now save3.
    Click(kRowX, RowY(1));
    Key(platform::kVkReturn);
    ASSERT_NE(TopBox(), nullptr);
    Key(platform::kVkEscape);
    ui_.Update();
    // The count still stands at the one save made earlier, and the list remains open for another
    // choice.
    EXPECT_EQ(game_->saves.size(), 1u);
    EXPECT_EQ(ui_.GetTopScreen(), screen);
}

TEST_F(SaveLoadScreenTest, AFailedSaveKeepsTheScreenAndShowsTheReason) {
    Slot("save1", 100, "Kept");
    // RecordingGame writes nothing when it fails, so any difference from this snapshot would come
    // from the screen itself.
    const auto before = testsupport::SnapshotFiles(SavesPath());
    game_->failReason = "Can`t write to saves\\.new.save1";
    CSaveLoadScreen* screen = OpenScreen(true);
    Click(kRowX, RowY(1));
    // The first Return raises the overwrite box for save1 and the second accepts it, which leads
    // to the failing save.
    Key(platform::kVkReturn);
    Key(platform::kVkReturn);
    ui_.Update();
    ASSERT_EQ(game_->saves.size(), 1u);
    CMessageBoxScreen* box = TopBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), CSaveLoadScreen::kSaveFailedBox);
    // The fixture's texts have no entry for this key, so the key itself appears as the title. The
    // body is the game's reason, unchanged.
    EXPECT_EQ(box->GetTitle(), "save_failed");
    EXPECT_EQ(box->GetBody(), game_->failReason);
    // A failed save must not report kSaved to the screen below, because the player may still pick
    // another slot.
    EXPECT_TRUE(below_->answers.empty());
    EXPECT_EQ(testsupport::SnapshotFiles(SavesPath()), before);
    ASSERT_FALSE(game_->log.empty());
    Key(platform::kVkReturn);
    ui_.Update();
    EXPECT_EQ(ui_.GetTopScreen(), screen);
}

// The space check comes before the save: with 4999 of 5000 bytes free SaveGame is not called at
// all. The box offers OK alone, and accepting it closes the screen with the same kSaved code as a
// finished save.
TEST_F(SaveLoadScreenTest, TooLittleSpaceAsksAndItsOkClosesTheScreen) {
    game_->freeBytes = 4999;
    OpenScreen(true);
    Key(platform::kVkReturn);
    ASSERT_NE(TopBox(), nullptr);
    EXPECT_EQ(TopBox()->GetCommandId(), CSaveLoadScreen::kDiskFullBox);
    EXPECT_EQ(TopBox()->GetFlags(), CMessageBoxScreen::kOk);
    Key(platform::kVkReturn);
    ui_.Update();
    EXPECT_TRUE(game_->saves.empty());
    EXPECT_EQ(below_->answers, std::vector<int>{CSaveLoadScreen::kSaved});
    // Exactly the space needed is enough.
    game_->freeBytes = 5000;
    OpenScreen(true);
    Key(platform::kVkReturn);
    // There is no Update before this check: the save has already run when the key press returns.
    EXPECT_EQ(game_->saves.size(), 1u);
}

TEST_F(SaveLoadScreenTest, LoadingDeletingAndThePicture) {
    Slot("save1", 100);
    Slot("save2", 300);
    Slot("save3", 200, "", false); // broken
    CSaveLoadScreen* screen = OpenScreen(false);
    ASSERT_EQ(screen->GetSlots().size(), 3u);
    // Order is save2 (300), save1 (100), then save3. The 200 given to save3 does not count,
    // because without info.sav there is no time to read.
    EXPECT_EQ(screen->GetSlots()[0].folder, "save2");
    std::string shot;
    ASSERT_TRUE(PlatformSaveFiles().ReadFile(Saves() + "save2\\shot.sav", shot));
    // Row 0 is selected on opening, so its picture shows before any input.
    EXPECT_EQ(screen->GetShownPicture(), shot);

    // The broken slot: no picture, no details, no load.
    ui_.OnLButtonDblClk(1, kRowX, RowY(2));
    EXPECT_EQ(screen->GetSelection(), 2);
    EXPECT_TRUE(screen->GetShownPicture().empty());
    EXPECT_TRUE(screen->GetDetailTexts().empty());
    EXPECT_TRUE(game_->loads.empty());

    // A click below the last slot does nothing.
    Click(kRowX, RowY(5));
    EXPECT_EQ(screen->GetSelection(), 2);

    // Delete asks; OK removes the slot and the selection stays in the list.
    Click(400, 550);
    ASSERT_NE(TopBox(), nullptr);
    EXPECT_EQ(TopBox()->GetCommandId(), CSaveLoadScreen::kDeleteBox);
    Key(platform::kVkReturn);
    ui_.Update();
    EXPECT_FALSE(fs::exists(SavesPath() / "save3"));
    EXPECT_EQ(screen->GetSlots().size(), 2u);
    // Index 2 is gone with the deleted slot, so the selection falls back to the new last row, 1.
    EXPECT_EQ(screen->GetSelection(), 1);

    // Unlike the broken slot above, a double click here loads at once, without a box.
    ui_.OnLButtonDblClk(1, kRowX, RowY(0));
    EXPECT_EQ(game_->loads, std::vector<std::string>{"save2"});
    EXPECT_EQ(game_->stops, 1);
    EXPECT_EQ(Sounds().back(), "buttons\\messbox\\ok.wav");
}

TEST_F(SaveLoadScreenTest, PageDownOnFortySlotsMovesSixteenAndScrolls) {
    // Times run down from 999 to 960, so newest first puts save1 in row 0 and save40 in row 39.
    for (int i = 1; i <= 40; ++i)
        Slot("save" + std::to_string(i), 1000 - i);
    CSaveLoadScreen* screen = OpenScreen(false);
    ASSERT_EQ(screen->GetSlots().size(), 40u);
    // Sixteen rows are visible, so the top row can go from 0 to 40 - 16 = 24.
    EXPECT_EQ(screen->GetScrollBar()->GetRange(), 24);
    Key(platform::kVkNext);
    EXPECT_EQ(screen->GetSelection(), 16);
    // The list scrolls just enough to show the selection: row 16 becomes the last visible one when
    // the top is 16 - 15 = 1.
    EXPECT_EQ(screen->GetTopRow(), 1);
    Key(platform::kVkNext);
    Key(platform::kVkNext);
    // From 16 the next page gives 32, and the one after would give 48, which is held at the last
    // slot, 39. The top row is then 39 - 15 = 24.
    EXPECT_EQ(screen->GetSelection(), 39);
    EXPECT_EQ(screen->GetTopRow(), 24);
    Key(platform::kVkPrior);
    EXPECT_EQ(screen->GetSelection(), 23);
    // Going up, 39 - 16 = 23 lies above the top row 24, so the selected row becomes the top one.
    // The single step up to 22 scrolls the same way.
    EXPECT_EQ(screen->GetTopRow(), 23);
    Key(platform::kVkUp);
    EXPECT_EQ(screen->GetSelection(), 22);
    EXPECT_EQ(screen->GetTopRow(), 22);
    EXPECT_EQ(screen->GetRowTexts().size(), 16u);
}

TEST_F(SaveLoadScreenTest, NameEditorRules) {
    Slot("save1", 100, "Bridge");
    Slot("saveq", 200);
    CSaveLoadScreen* screen = OpenScreen(true);
    // Rows: new, saveq (200), save1 (100).
    Click(kRowX, RowY(2));
    ASSERT_EQ(screen->GetSlots()[2].folder, "save1");
    // On a name not yet edited, Backspace clears the whole of it, not just the last character.
    Key(platform::kVkBack);
    EXPECT_EQ(screen->GetEditName(), "");
    EXPECT_TRUE(screen->IsNameEdited());

    // Leaving the row and coming back drops the edit and restores the stored name.
    Click(kRowX, RowY(0));
    Click(kRowX, RowY(2));
    // A cursor key as the first key keeps the old name and starts editing it. The caret goes from
    // the end, 6, to 5, so the X lands before the final e.
    Key(platform::kVkLeft);
    EXPECT_EQ(screen->GetEditName(), "Bridge");
    EXPECT_TRUE(screen->IsNameEdited());
    EXPECT_EQ(screen->GetCaret(), 5);
    Type("X");
    EXPECT_EQ(screen->GetEditName(), "BridgXe");

    // Ctrl held: typed characters are ignored.
    ui_.ctrlDown = true;
    Type("y");
    ui_.ctrlDown = false;
    EXPECT_EQ(screen->GetEditName(), "BridgXe");

    // At most 60 bytes, and narrower than 178 units.
    Key(platform::kVkBack);
    Click(kRowX, RowY(0));
    Click(kRowX, RowY(2));
    Key(platform::kVkBack);
    Type(std::string(70, '.'));
    // Less or equal, because the width limit may stop the typing before the byte limit does.
    EXPECT_LE(screen->GetEditName().size(), 60u);
    Click(kRowX, RowY(0));
    Click(kRowX, RowY(2));
    Key(platform::kVkBack);
    Type(std::string(60, 'W'));
    int w = 0, h = 0;
    ui_.MeasureText(screen->GetEditName(), 1, w, h);
    EXPECT_LT(w, CSaveLoadScreen::kMaxNameWidth);
    // One more W would reach the limit, which shows that the width stopped the input and not the
    // 60 bytes.
    ui_.MeasureText(screen->GetEditName() + "W", 1, w, h);
    EXPECT_GE(w, CSaveLoadScreen::kMaxNameWidth);

    // A quick slot's name is never edited.
    Click(kRowX, RowY(1));
    Type("abc");
    Key(platform::kVkBack);
    EXPECT_FALSE(screen->IsNameEdited());
    // Only the ten characters of the name are compared, as the row's text goes on after it.
    EXPECT_EQ(screen->GetRowTexts()[1].substr(0, 10), "Quick save");
}

// While the screen slides in, Escape and the cancel button are ignored, but characters already
// reach the name editor, so early typing is not lost.
TEST_F(SaveLoadScreenTest, DuringTheSlideOnlyTypingActs) {
    CSaveLoadScreen* screen = OpenScreen(true, true);
    ASSERT_TRUE(screen->IsSliding());
    Key(platform::kVkEscape);
    Click(600, 550); // cancel
    EXPECT_EQ(ui_.GetTopScreen(), screen);
    Type("ab");
    EXPECT_EQ(screen->GetEditName(), "ab");
    EXPECT_TRUE(below_->answers.empty());
}

TEST_F(SaveLoadScreenTest, QuickSavesWriteFixedSlotsUnlessRefused) {
    EXPECT_TRUE(QuickSaveGame(*game_, &ui_, "saveq", false));
    ASSERT_EQ(game_->saves, std::vector<std::string>{"saveq"});
    saveslots::SaveInfoRecord info;
    ASSERT_EQ(saveslots::DecodeSaveInfo(game_->lastExtras.at(0).bytes, info), saveslots::InfoStatus::Read);
    // The name is left empty on purpose: the slot list then fills in the default text for a quick
    // slot.
    EXPECT_EQ(info.displayName, "");
    EXPECT_EQ(info.zoneName, "gz1g");
    EXPECT_EQ(game_->lastExtras.at(1).bytes.size(), saveslots::kShotBytes);

    game_->freeBytes = 100;
    EXPECT_FALSE(QuickSaveGame(*game_, &ui_, "saveq", false));
    // Back to unknown space, so the next refusals can come only from the network game.
    game_->freeBytes = 0;
    game_->network = true;
    EXPECT_FALSE(QuickSaveGame(*game_, &ui_, "saveq", false));
    EXPECT_FALSE(QuickLoadGame(*game_, &ui_, "saveq"));
    // RecordingGame counts even failing attempts, so a count of one proves that both refusals came
    // before the game was asked to save.
    EXPECT_EQ(game_->saves.size(), 1u);
    EXPECT_TRUE(game_->loads.empty());
    game_->network = false;

    game_->failReason = "disk gone";
    // Here the game is asked and fails; the caller gets false, and the reason goes to the log.
    EXPECT_FALSE(QuickSaveGame(*game_, &ui_, "savea", true));
    ASSERT_FALSE(game_->log.empty());
    EXPECT_NE(game_->log.back().find("disk gone"), std::string::npos);

    // The slot exists because the first quick save really wrote it, and loading works again now
    // that the network flag is off.
    EXPECT_TRUE(QuickLoadGame(*game_, &ui_, "saveq"));
    EXPECT_EQ(game_->loads, std::vector<std::string>{"saveq"});
}

} // namespace
