// The options screen over a recording sound, display and key table: tabs
// and rows, live changes undone by Cancel and kept by OK, settings left
// alone by OK, choices, and binding keys with and without a conflict.
#include "ui/screens/options_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "platform/window_messages.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/choice_box.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_bar.h"

namespace {

// Scan codes: each indexes the key table and is passed as Key's second argument, apart from the
// virtual key code in its first.
constexpr int kF1 = 59, kF5 = 63, kF6 = 64, kEnterCode = 28, kEscapeCode = 1;
// Action numbers, stored as values in the key table. A table entry of 0 means the key has no
// action.
constexpr int kPause = 1, kQuickSave = 53;

// The screen reaches the settings by reference, so what it writes shows in them at once. The key
// table is copied out and back, so a binding reaches the host only through WriteKeyTable.
class RecordingOptions : public IOptionsHost {
public:
    CSettings& Settings() override { return settings; }
    void ReadKeyTable(WorkingKeyTable& t) override { t = table; }
    void WriteKeyTable(const WorkingKeyTable& t) override {
        table = t;
        // The count tells OK from Cancel even when the table written back equals the old one.
        ++tableWrites;
    }
    bool IsNetworkGame() override { return network; }
    void SetSfxVolume(int v) override { calls.push_back("sfx " + std::to_string(v)); }
    void SetStreamVolume(int v) override { calls.push_back("stream " + std::to_string(v)); }
    void SetSpeechVolume(int v) override { calls.push_back("speech " + std::to_string(v)); }
    void SetGamma(float b, float c, float g) override {
        calls.push_back("gamma " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(g));
    }
    void SetReverseStereo(bool r) override { calls.push_back(std::string("stereo ") + (r ? "1" : "0")); }
    void DropDisabledShadows() override { calls.push_back("drop shadows"); }

    CSettings settings;
    WorkingKeyTable table{};
    bool network = false;
    int tableWrites = 0;
    std::vector<std::string> calls;
};

// Sits under the options screen and collects the codes that reach it when the options screen
// closes, one per close.
class Below : public CInterfaceScreen {
public:
    explicit Below(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(code); }
    std::vector<int> answers;
};

// Middle of a row: rows are 24 pixels high from y = 156, so slot 4 gives 156 + 96 + 12 = 264.
int RowY(int slot) {
    return 156 + 24 * slot + 12;
}
constexpr int kRowX = 300;
// Tabs share the rows' vertical spacing, so only x tells them apart: 150 hits a tab, kRowX a row.
int TabY(int tab) {
    return 156 + 24 * tab + 12;
}

class OptionsScreenTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // The tests compare key names such as F5, so the shown names are set from the table's own
        // file names. The table is global, so the change outlives the test.
        for (KeyNameRecord& key : KeyNameTable)
            std::snprintf(key.displayName, sizeof key.displayName, "%s", key.fileName);
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        // Only these two texts exist; QuietShell returns an empty string for other keys.
        shell_.texts = {{"key_already_mapped_msg", "%s belongs to %s"}, {"action_quicksave", "Quick save"}};
        InstallSoundManager(&sounds_);
        auto below = std::make_unique<Below>(&ui_);
        // The raw pointer is taken before the move, because ui_ owns the screen from then on.
        below_ = below.get();
        ui_.SetScreen(std::move(below));
        host_.table[kF1] = kPause;
        host_.table[kF5] = kQuickSave;
    }
    void TearDown() override {
        // The screens must go first: ui_ belongs to the base class and is destroyed after host_
        // and sounds_, which the screens work with. The sound manager is then uninstalled before
        // sounds_ dies.
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    COptionsScreen* OpenScreen(bool slide = false) {
        auto screen = std::make_unique<COptionsScreen>(&ui_, host_, slide);
        COptionsScreen* raw = screen.get();
        ui_.PushScreen(std::move(screen), false, true);
        // The first update already makes calls to the host. They are cleared below, so a test sees
        // only what its own input causes. The pointer returned is valid until the screen closes.
        ui_.Update();
        host_.calls.clear();
        return raw;
    }
    // A full press and release. The scan code matters only while the screen waits for a key to
    // bind, so other presses leave it 0.
    void Key(int key, int code = 0) {
        ui_.OnKeyDown(key, 1, code);
        ui_.OnKeyUp(key, 1, code);
    }
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
    }
    int SoundCount(const std::string& name) {
        int n = 0;
        for (const auto& r : sounds_.GetRequests())
            n += r.kind == CStandInSoundManager::RequestKind::kPlay && r.name == name;
        return n;
    }
    // Null when the top screen is not a message box, so it serves to check both that one opened
    // and that none did.
    CMessageBoxScreen* TopBox() { return dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen()); }

    RecordingOptions host_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    Below* below_ = nullptr;
};

TEST_F(OptionsScreenTest, TabsAndRowsMoveAndStopAtTheEnds) {
    COptionsScreen* screen = OpenScreen();
    EXPECT_EQ(screen->GetGroup(), 0);
    Key(platform::kVkPrior);
    EXPECT_EQ(screen->GetGroup(), 0);
    EXPECT_EQ(SoundCount("buttons\\save\\select.wav"), 1);
    // Groups run from 0 to 10, so ten presses reach the last one and the other two must change
    // nothing.
    for (int i = 0; i < 12; ++i)
        Key(platform::kVkNext);
    EXPECT_EQ(screen->GetGroup(), 10);
    Click(150, TabY(1));
    ASSERT_EQ(screen->GetGroup(), 1);
    // The sound tab: rows 0, 1, 2 and 4.
    for (int slot = 0; slot < 14; ++slot)
        EXPECT_EQ(screen->GetSlotOption(slot) != nullptr, slot <= 2 || slot == 4) << slot;
    EXPECT_EQ(screen->GetSelectedRow(), 0);
    Key(platform::kVkUp);
    EXPECT_EQ(screen->GetSelectedRow(), 0);
    // Three presses go 0, 1, 2, 4: the empty slot 3 is skipped, not selected.
    Key(platform::kVkDown);
    Key(platform::kVkDown);
    Key(platform::kVkDown);
    EXPECT_EQ(screen->GetSelectedRow(), 4);
    Key(platform::kVkDown);
    EXPECT_EQ(screen->GetSelectedRow(), 4);
    // Only the shown tab's widgets are visible.
    for (const OptionRow& row : screen->GetOptionRows()) {
        // Slider and choice are different pointer types, so one is cast to the common base for the
        // conditional to compile.
        CInterfaceElement* widget = row.slider ? static_cast<CInterfaceElement*>(row.slider) : row.choice;
        EXPECT_EQ(widget->IsVisible() != 0, row.definition->group == 1) << row.definition->name;
    }
}

TEST_F(OptionsScreenTest, EffectsVolumeActsAtOnceCancelPutsItBackOkWritesIt) {
    host_.settings.audioSfx = 70;
    OpenScreen();
    Key(platform::kVkNext); // sound
    Key(platform::kVkRight);
    ui_.Update();
    // The whole list is compared, so one step right must cause exactly one host call.
    EXPECT_EQ(host_.calls, std::vector<std::string>{"sfx 71"});
    Key(platform::kVkEscape);
    ui_.Update();
    // Cancel sends the volume from before the screen opened, 70, back to the host; the stored
    // setting never changed.
    EXPECT_EQ(host_.calls.at(1), "sfx 70");
    EXPECT_EQ(host_.settings.audioSfx, 70);
    EXPECT_EQ(below_->answers, std::vector<int>{COptionsScreen::kClosed});
    EXPECT_EQ(host_.tableWrites, 0);

    OpenScreen();
    Key(platform::kVkNext);
    Key(platform::kVkLeft);
    Key(platform::kVkLeft);
    ui_.Update();
    // Starting again from 70, two steps left give 68. Only the last call is checked, so the steps
    // may arrive singly or together.
    EXPECT_EQ(host_.calls.back(), "sfx 68");
    Click(250, 550); // OK
    ui_.Update();
    EXPECT_EQ(host_.settings.audioSfx, 68);
    EXPECT_EQ(below_->answers.size(), 2u);
    EXPECT_EQ(host_.tableWrites, 1);
}

TEST_F(OptionsScreenTest, OkLeavesUntouchedSettingsBitForBit) {
    host_.settings.cameraFrameSelectionSensitiveArea = 5;
    host_.settings.cameraDefaultRotatePowerMouse = 0.77f;
    host_.settings.brightness = 0.123f;
    host_.settings.toolTipTime = 1.3f;
    const CSettings before = host_.settings;
    OpenScreen();
    Click(250, 550);
    ui_.Update();
    EXPECT_EQ(host_.settings.cameraFrameSelectionSensitiveArea, 5);
    // Comparing the four bytes catches even a last-bit change, such as one from converting the
    // value to a slider position and back.
    EXPECT_EQ(
        std::memcmp(&host_.settings.cameraDefaultRotatePowerMouse, &before.cameraDefaultRotatePowerMouse, 4),
        0);
    EXPECT_EQ(std::memcmp(&host_.settings.brightness, &before.brightness, 4), 0);
    EXPECT_EQ(host_.settings.toolTipTime, 1.3f);
    // The first update's repeat of every choice marks the shadows changed.
    EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(), "drop shadows"), host_.calls.end());
}

TEST_F(OptionsScreenTest, ChoicesFlipOnDoubleClickAndEnterButSlidersDoNot) {
    host_.settings.unitShadow = 0;
    host_.settings.audioSfx = 40;
    COptionsScreen* screen = OpenScreen();
    // The double click selects the row and flips it from 0 to 1, then the two Enter presses flip
    // it to 0 and back to 1.
    ui_.OnLButtonDblClk(1, kRowX, RowY(0)); // shadow_units
    ui_.Update();
    Key(platform::kVkReturn);
    ui_.Update();
    Key(platform::kVkReturn);
    ui_.Update();
    // The index counts rows across all tabs and not in tab order: 7 is a row of the first tab, 0
    // the volume on the second.
    EXPECT_EQ(screen->GetOptionRows()[7].value, 1);
    Key(platform::kVkNext);
    ui_.OnLButtonDblClk(1, kRowX, RowY(0)); // volume slider
    ui_.Update();
    EXPECT_EQ(screen->GetOptionRows()[0].value, 40);
    // No update follows: the settings must be written while the click is handled.
    Click(250, 550);
    EXPECT_EQ(host_.settings.unitShadow, 1);
    EXPECT_EQ(host_.settings.audioSfx, 40);
}

TEST_F(OptionsScreenTest, DifficultyStaysInANetworkGame) {
    host_.network = true;
    COptionsScreen* screen = OpenScreen();
    Key(platform::kVkNext);
    Key(platform::kVkNext);
    Key(platform::kVkNext); // game: difficulty on row 0
    // Without this check the test would also pass if row 0 held some other option, since the
    // difficulty would then stay 0 anyway.
    ASSERT_EQ(screen->GetSlotOption(0)->definition->id, options::kDifficulty);
    Key(platform::kVkReturn);
    ui_.Update();
    Click(250, 550);
    EXPECT_EQ(host_.settings.difficultyInForce, 0);
    EXPECT_EQ(host_.settings.chosenDifficulty, 0);
}

TEST_F(OptionsScreenTest, BindingAKeyOfAnotherActionAsksFirst) {
    COptionsScreen* screen = OpenScreen();
    for (int i = 0; i < 3; ++i)
        Key(platform::kVkNext); // game: pause on row 4, quicksave on row 8
    Click(kRowX, RowY(4));
    Key(platform::kVkReturn);
    ASSERT_TRUE(screen->IsWaitingForKey());
    EXPECT_EQ(screen->GetTutorialTopic(), nullptr);
    Key(13, kEnterCode); // Enter has no name: still waiting
    EXPECT_TRUE(screen->IsWaitingForKey());
    EXPECT_GE(SoundCount("buttons\\messbox\\cancel.wav"), 1);
    // 0x74 is the virtual key for F5, but the scan code beside it is what finds the entry in the
    // key table.
    Key(0x74, kF5);
    CMessageBoxScreen* box = TopBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetBody(), "F5 belongs to Quick save");
    Key(platform::kVkEscape); // Cancel: nothing changes
    ui_.Update();
    EXPECT_EQ(screen->GetSlotKey(4)->keyText, "F1");
    EXPECT_EQ(screen->GetSlotKey(8)->keyText, "F5");

    Key(platform::kVkReturn);
    Key(0x74, kF5);
    // The message box is on top, so Enter answers it and does not reach the options screen.
    Key(platform::kVkReturn); // OK
    ui_.Update();
    EXPECT_EQ(screen->GetSlotKey(4)->keyText, "F5");
    // Taking the key leaves its former action with none, so the row's text becomes empty.
    EXPECT_EQ(screen->GetSlotKey(8)->keyText, "");
    EXPECT_EQ(host_.table[kF5], kQuickSave); // nothing before OK
    Click(250, 550);
    EXPECT_EQ(host_.table[kF5], kPause);
    // Pause moved to F5, so its former key is freed and does not stay as a second binding.
    EXPECT_EQ(host_.table[kF1], 0);
}

TEST_F(OptionsScreenTest, AFreeKeyBindsAtOnceAndEscapeEndsTheWait) {
    COptionsScreen* screen = OpenScreen();
    for (int i = 0; i < 3; ++i)
        Key(platform::kVkNext);
    ui_.OnLButtonDblClk(1, kRowX, RowY(8)); // quicksave
    ASSERT_TRUE(screen->IsWaitingForKey());
    // While waiting, Escape ends only the wait; at other times it closes the screen, as the volume
    // test shows.
    Key(platform::kVkEscape, kEscapeCode);
    EXPECT_FALSE(screen->IsWaitingForKey());
    EXPECT_EQ(ui_.GetTopScreen(), screen);
    Key(platform::kVkReturn);
    Key(0x75, kF6);
    EXPECT_EQ(TopBox(), nullptr);
    EXPECT_EQ(screen->GetSlotKey(8)->keyText, "F6");
    Click(250, 550);
    EXPECT_EQ(host_.table[kF6], kQuickSave);
    // Quick save's former key is freed, while F1, which took no part, keeps its action.
    EXPECT_EQ(host_.table[kF5], 0);
    EXPECT_EQ(host_.table[kF1], kPause);
}

TEST_F(OptionsScreenTest, DuringTheSlideClicksAndKeysDoNothing) {
    COptionsScreen* screen = OpenScreen(true);
    // OpenScreen has already run one update. If that had ended the slide, the checks below would
    // not be testing input during it.
    ASSERT_TRUE(screen->IsSliding());
    Key(platform::kVkNext);
    Click(550, 550);
    EXPECT_EQ(screen->GetGroup(), 0);
    EXPECT_EQ(ui_.GetTopScreen(), screen);
}

} // namespace
