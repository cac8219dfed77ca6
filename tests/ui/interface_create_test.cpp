// The interface manager's creation and shutdown: fonts by display width and
// DPI, text measuring, the keyboard layout choice, the key bindings kept
// from run to run, and interface sounds.
#include "ui/interface3d.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/key_bindings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "test_support.h"
#include "writers/sample_shell_data.h"

namespace {

// Offers no screens, only a keyboard layout list and a language setting. Tests change these two
// before Create, which chooses the layout from them.
class MinimalShell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
    std::vector<KeyboardLayoutEntry> GetKeyboardLayouts() override { return layouts; }
    std::int32_t GetKeyboardLayoutSetting() override { return setting; }

    // The low 16 bits, 0x0409, are 1033 in decimal, so this layout matches the setting below.
    std::vector<KeyboardLayoutEntry> layouts = {{0x04090409u, true}};
    std::int32_t setting = 1033;
};

// Ends with a slash so that names such as config/keyboard.ini can be appended directly.
std::string WorkPath(const testsupport::TempDir& dir) {
    return dir.path().string() + "/";
}

TEST(InterfaceCreate, CreateMakesTheFontsAtTheDpiAndMeasuresInVirtualUnits) {
    testsupport::TempDir dir;
    MinimalShell shell;
    CInterface3D small;
    small.Create(shell, 800, 600, WorkPath(dir));
    CInterface3D large;
    large.Create(shell, 1600, 1200, WorkPath(dir));
    CInterface3D highDpi;
    // Must be set before Create, which makes the fonts for this DPI.
    highDpi.displayDpi = 120;
    highDpi.Create(shell, 800, 600, WorkPath(dir));
    for (int i = 0; i < CInterfaceFonts::kCount; ++i) {
        // Stops the test here if a font is missing, before any text is measured with it.
        ASSERT_NE(small.fonts.Get(i), nullptr) << i;
        ASSERT_NE(large.fonts.Get(i), nullptr) << i;
        ASSERT_NE(highDpi.fonts.Get(i), nullptr) << i;
    }
    int w0 = 0, h0 = 0, w2 = 0, h2 = 0;
    small.MeasureText("Fordwatch Ridge", 0, w0, h0);
    small.MeasureText("Fordwatch Ridge", 2, w2, h2);
    EXPECT_GT(w0, 40);
    EXPECT_GT(h0, 8);
    EXPECT_GT(w2, w0);
    EXPECT_GT(h2, h0);
    // Fonts grow with the display, so the virtual extent stays about the
    // same; at 120 DPI the sizes shrink by the factor 1.25 and their pixels
    // grow by it, so the extent stays about the same too.
    int w = 0, h = 0;
    large.MeasureText("Fordwatch Ridge", 0, w, h);
    EXPECT_NEAR(w, w0, w0 / 8);
    // The tolerances are integer divisions: a height of 12 may differ by 4, a width of 120 by 15.
    EXPECT_NEAR(h, h0, h0 / 4 + 1);
    highDpi.MeasureText("Fordwatch Ridge", 0, w, h);
    EXPECT_NEAR(w, w0, w0 / 8);
    small.Destroy();
    large.Destroy();
    highDpi.Destroy();
    EXPECT_EQ(small.fonts.Get(0), nullptr);
}

// The low 16 bits of a layout are compared with the setting and the first match wins. Without a
// match the last US layout is taken, and without one of those the current layout stays. So
// 0x00010407 at index 0 matches 0x407 and wins although index 1 is current.
TEST(InterfaceCreate, KeyboardLayoutChoice) {
    struct Case {
        const char* what;
        std::vector<KeyboardLayoutEntry> layouts;
        std::int32_t setting;
        int current;
        int chosen;
    };
    // The only match for 0x419 sits at index 16, just past the sixteen entries that are read, so
    // the current index 3 is kept.
    std::vector<KeyboardLayoutEntry> seventeen(17, KeyboardLayoutEntry{0x04070407u, true});
    seventeen[16] = {0x04190419u, true};
    const Case table[] = {
        {"the configured language", {{0x04070407u}, {0x04090409u}, {0x040C040Cu}}, 0x40C, 0, 2},
        {"the first of two matches", {{0x00010407u}, {0x04070407u}}, 0x407, 1, 0},
        {"a match after a US layout", {{0x04090409u}, {0x04070407u}}, 0x407, 0, 1},
        {"no match: the later of two US layouts", {{0x04090409u}, {0x04070407u}, {0x00020409u}}, 0x419, 1, 2},
        {"no match and no US layout: the current one", {{0x04070407u}, {0x040C040Cu}}, 0x419, 1, 1},
        {"an unreadable name is passed over", {{0x04190419u, false}, {0x04090409u}}, 0x419, 0, 1},
        {"unreadable only: the current one", {{0x04090409u, false}}, 0x409, 0, 0},
        {"an empty list: the current one", {}, 0x409, 0, 0},
        {"only sixteen layouts are read", seventeen, 0x419, 3, 3},
        {"this platform's one layout", {{0x04090409u}}, 1033, 0, 0},
    };
    for (const Case& c : table)
        EXPECT_EQ(ChooseKeyboardLayout(c.layouts, c.setting, c.current), c.chosen) << c.what;
}

TEST(InterfaceCreate, KeyBindingsAreLoadedAtCreateAndWrittenOnlyWhenChanged) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "config");
    const std::string ini = (dir.path() / "config" / "keyboard.ini").string();
    const std::string sample = shellwriter::SampleKeyboardFile();
    testsupport::WriteBytes(ini, std::vector<std::uint8_t>(sample.begin(), sample.end()));
    MinimalShell shell;
    shell.layouts = {{0x04070407u}, {0x04090409u}};
    shell.setting = 0x407;
    // The table is global and outlives each manager. Clearing it first means that a binding found
    // after Create came from the file.
    std::fill(KeyBindingTable, KeyBindingTable + kKeyCodeCount, std::int8_t(0));
    {
        CInterface3D manager;
        manager.Create(shell, 800, 600, WorkPath(dir));
        EXPECT_EQ(manager.GetKeyboardLayout(), 0x04070407u);
        // "H tutorial_script" in the sample file: H is key code 0x23.
        EXPECT_NE(KeyBindingTable[0x23], 0);
        // Destroy is the step that writes the files, so the checks on them have to follow it.
        manager.Destroy();
    }
    // Nothing changed: the file is left byte for byte (its CRLF lines too),
    // and the tutorial topics are written.
    const std::vector<std::uint8_t> untouched = testsupport::ReadBytes(ini);
    EXPECT_EQ(std::string(untouched.begin(), untouched.end()), sample);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "config" / "tutorial.ini"));

    {
        CInterface3D manager;
        manager.Create(shell, 800, 600, WorkPath(dir));
        const std::int8_t action = KeyBindingTable[0x23];
        // Moving the action from H to J makes the table differ from what Create loaded, which is
        // what causes Destroy to rewrite the file.
        KeyBindingTable[0x23] = 0;
        KeyBindingTable[0x24] = action; // J
        manager.Destroy();
    }
    const std::vector<std::uint8_t> rewritten = testsupport::ReadBytes(ini);
    EXPECT_NE(std::string(rewritten.begin(), rewritten.end()), sample);
    LoadKeyBindings(WorkPath(dir));
    EXPECT_EQ(KeyBindingTable[0x23], 0);
    EXPECT_NE(KeyBindingTable[0x24], 0);
    // Leaves no bindings behind in the global table for tests that run later in this process.
    std::fill(KeyBindingTable, KeyBindingTable + kKeyCodeCount, std::int8_t(0));
}

TEST(InterfaceCreate, InterfaceSoundsPlayAndStopThroughTheSoundManager) {
    CStandInSoundManager sounds([] { return 0u; });
    InstallSoundManager(&sounds);
    // Create is not called: playing and stopping sounds needs only the installed sound manager.
    CInterface3D manager;
    const int id = manager.PlaySound("button_click", true);
    EXPECT_NE(id, -1);
    // -1 is the id that stands for no sound, so this call must send no request. That is why only
    // two are expected below.
    manager.StopSound(-1);
    manager.StopSound(id);
    // Taken out before the checks, because a failed ASSERT returns at once and would leave the
    // global pointer on a destroyed local object.
    InstallSoundManager(nullptr);
    const auto& requests = sounds.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, CStandInSoundManager::RequestKind::kPlay);
    EXPECT_EQ(requests[0].name, "button_click");
    // The caller gives only the name and the loop flag. PlaySound itself supplies priority 1000,
    // level 100 and pan 0, and marks the sound as not speech.
    EXPECT_EQ(requests[0].priority, 1000);
    EXPECT_EQ(requests[0].level, 100);
    EXPECT_EQ(requests[0].pan, 0);
    EXPECT_TRUE(requests[0].loop);
    EXPECT_FALSE(requests[0].speech);
    EXPECT_EQ(requests[1].kind, CStandInSoundManager::RequestKind::kStop);
    EXPECT_EQ(requests[1].id, id);
}

} // namespace
