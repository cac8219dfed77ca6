/*
 * Checks the settings store, which keeps typed values under section and value names in a text file
 * that people may edit. Values are set through the store, read back through it, and then looked
 * for in the raw file, so both the meaning and the written form are fixed. Lines the store cannot
 * interpret must outlive its own writes.
 */
#include "platform/settings_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Opened in binary so that line endings arrive as stored; a file that cannot be opened gives an
// empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SettingsStore, DefaultPathFollowsTheEnvironment) {
    ::setenv("MORVAITH_CONFIG_HOME", "/tmp/mh", 1);
    // The first variable names the settings directory itself, while the two below get a
    // subdirectory added. Each of the first two is removed before the next case, so it cannot hide
    // the variable under test.
    EXPECT_EQ(SettingsStore::DefaultPath(), "/tmp/mh/settings.cfg");
    ::unsetenv("MORVAITH_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/tmp/xdg/morvaith/settings.cfg");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/someone/.config/morvaith/settings.cfg");
}

TEST(SettingsStore, FileIsReadableTextAndRoundTripsEveryType) {
    testsupport::TempDir dir;
    SettingsStore store(dir.file("sub/settings.cfg"));
    ASSERT_TRUE(store.Set("Software\\Varnok\\Morvaith\\Video Settings", "Width", SettingValue::DWord(640)));
    // The name holds quotes and an equals sign, which the file also uses as punctuation, so it has
    // to survive being written and found again.
    ASSERT_TRUE(store.Set("Software\\Varnok\\Morvaith\\Video Settings", "Name \"x\"=y",
                          SettingValue::String("line\nbreak\ttab\x01")));
    ASSERT_TRUE(store.Set("Software\\Varnok\\Morvaith\\Video Settings", "Gamma",
                          SettingValue::Binary({0x00, 0x00, 0xC0, 0x3F})));
    // Section and value names are matched without regard to case.
    EXPECT_EQ(store.Get("software\\varnok\\morvaith\\video settings", "WIDTH"), SettingValue::DWord(640));
    EXPECT_EQ(store.Get("Software\\Varnok\\Morvaith\\Video Settings", "Name \"x\"=y"),
              SettingValue::String("line\nbreak\ttab\x01"));
    EXPECT_EQ(store.Get("Software\\Varnok\\Morvaith\\Video Settings", "Gamma"),
              SettingValue::Binary({0x00, 0x00, 0xC0, 0x3F}));
    // A section does not answer for values stored in a section beneath it.
    EXPECT_FALSE(store.Get("Software\\Varnok\\Morvaith", "Width"));

    std::string text = ReadText(store.GetPath());
    EXPECT_NE(text.find("[Software\\Varnok\\Morvaith\\Video Settings]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Width\" = dword 640\n"), std::string::npos);
    EXPECT_NE(text.find("\"Gamma\" = binary 00 00 c0 3f\n"), std::string::npos);
    // Control characters are written as escapes, which keeps the value on one line of the file.
    EXPECT_NE(text.find("= string \"line\\nbreak\\ttab\\x01\""), std::string::npos);
}

TEST(SettingsStore, HandEditedLinesAndCommentsSurviveAWrite) {
    testsupport::TempDir dir;
    const std::string path = dir.file("settings.cfg");
    const std::string original = "; my notes\n"
                                 "[A]\r\n"
                                 "\"x\" = dword 1\n"
                                 "this line is not understood\n"
                                 "\"y\" = dword 99999999999\n"
                                 "\n"
                                 "[B]\n"
                                 "\"z\" = string \"zz\"\n";
    testsupport::WriteBytes(path, std::vector<std::uint8_t>(original.begin(), original.end()));
    SettingsStore store(path);
    EXPECT_EQ(store.Get("A", "x"), SettingValue::DWord(1));
    // 99999999999 exceeds 4294967295, the largest 32-bit number, so the entry counts as absent
    // instead of being cut down.
    EXPECT_FALSE(store.Get("A", "y"));
    ASSERT_TRUE(store.Set("A", "new", SettingValue::DWord(2)));
    ASSERT_TRUE(store.Set("A", "x", SettingValue::DWord(3)));
    std::string text = ReadText(path);
    EXPECT_NE(text.find("; my notes\n"), std::string::npos);
    EXPECT_NE(text.find("this line is not understood\n"), std::string::npos);
    EXPECT_NE(text.find("\"y\" = dword 99999999999\n"), std::string::npos);
    // The added line must come before the next header, or it would belong to section B.
    EXPECT_LT(text.find("\"new\" = dword 2"), text.find("[B]"));
    EXPECT_EQ(store.Get("A", "x"), SettingValue::DWord(3));
    EXPECT_EQ(store.Get("B", "z"), SettingValue::String("zz"));
}

TEST(SettingsStore, SectionNamesWithLineBreaksAreRefused) {
    testsupport::TempDir dir;
    SettingsStore store(dir.file("settings.cfg"));
    // The name is written between brackets on a line of its own, so a line break or a closing
    // bracket would damage the header.
    EXPECT_FALSE(store.Set("A\nB", "x", SettingValue::DWord(1)));
    EXPECT_FALSE(store.Set("A]", "x", SettingValue::DWord(1)));
}

} // namespace
