/*
 * Checks how CSettings moves its fields to and from the settings store: Load reads typed values
 * from sections under a base key, Save writes them back, and some values change form on the way.
 * F, D and S build stored values of the three types, and DefaultRows lists what a new object is
 * expected to write. The fixture keeps the store file in a temporary directory and gives the same
 * path to CSettings and to its own SettingsStore, so the tests can plant values before a Load and
 * inspect them after a Save.
 */
#include "services/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "test_support.h"

namespace {

// Builds the four-byte form in which float settings are stored: the float's bit pattern, lowest
// byte first whatever the machine's own byte order. For 1.0f the bits are 0x3F800000, which gives
// the bytes 00 00 80 3F.
SettingValue F(float value) {
    std::uint32_t bits;
    // Copying the bytes is the defined way to get at the bits; reading the float through an
    // integer pointer would break the aliasing rules.
    std::memcpy(&bits, &value, 4);
    return SettingValue::Binary({static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                 static_cast<std::uint8_t>(bits >> 16),
                                 static_cast<std::uint8_t>(bits >> 24)});
}
// The cast keeps negative values as their 32-bit pattern, so the default of -1 for NumberOfFrames
// is compared as 0xFFFFFFFF.
SettingValue D(std::int32_t value) {
    return SettingValue::DWord(static_cast<std::uint32_t>(value));
}
SettingValue S(const char* text) {
    return SettingValue::String(text);
}

// One expected value. The section is needed along with the name, because "LightingFreq" stands
// under both the shadow settings (10000) and the terrain settings (1000). The name is a
// std::string since some names are put together at run time, while the sections are literals that
// outlive the rows.
struct Row {
    const char* section;
    std::string name;
    SettingValue value;
};

// Every setting as a fresh settings object stores it.
std::vector<Row> DefaultRows() {
    const char* path = "Path Settings";
    const char* general = "General Settings";
    const char* shadow = "Shadow Settings";
    const char* terrain = "Terrain Settings";
    const char* stats = "Statistics Output Settings";
    const char* camera = "Camera Settings";
    const char* game = "Game Specific Settings";
    std::vector<Row> rows = {
        {path, "Work path", S(".\\")},
        {path, "Resources path", S(".\\res\\")},
        {path, "CD-ROM Path", S(".\\")},
        {general, "DrawingTarget", D(0)},
        {general, "VideoResolution", S("800x600")},
        {general, "VideoColorDepthInBits", D(16)},
        {general, "VideoZBufferDepthInBits", D(16)},
        {general, "VideoRefreshRate", D(0)},
        {general, "FullScreen", D(1)},
        {general, "Joystick", D(0)},
        {general, "Video", D(0)},
        {general, "Audio", D(1)},
        {general, "AudioStreaming", D(100)},
        {general, "AudioSFX", D(100)},
        {general, "AudioSpeech", D(100)},
        {general, "Antialiasing", D(0)},
        {general, "Dithering", D(0)},
        {general, "Specular", D(0)},
        {general, "TextureQuality", D(1)},
        {general, "Mipmapping", D(0)},
        {general, "Filtering", D(1)},
        {general, "PerspectiveCorrection", D(1)},
        {general, "ShowParticles", D(1)},
        {general, "FPSIndependentCursor", D(1)},
        {general, "AutomaticQuantization", D(0)},
        {general, "MovieCapturingFPS", D(15)},
        {general, "Brightness", F(0.0f)},
        {general, "Contrast", F(0.0f)},
        {general, "Gamma", F(0.0f)},
        {general, "Reverse Stereo", D(0)},
        {shadow, "ShadowQuality", D(0)},
        {shadow, "HeroShadow", D(1)},
        {shadow, "UnitShadow", D(1)},
        {shadow, "BuildingShadow", D(0)},
        {shadow, "FloraShadow", D(0)},
        {shadow, "OtherShadow", D(0)},
        {shadow, "LightingFreq", D(10000)},
        {shadow, "FloraSpecialLight", D(0)},
        {terrain, "LOD1", F(40.0f)},
        {terrain, "LOD2", F(75.0f)},
        {terrain, "BorderFogDistance", F(32.0f)},
        {terrain, "EnableWaterWaves", D(1)},
        {terrain, "EnableDynamicLights", D(1)},
        {terrain, "EnableSelfShadowing", D(0)},
        {terrain, "LightingFreq", D(1000)},
        {terrain, "ShadowingFreq", D(6000)},
        {terrain, "EnableFootprints", D(1)},
        {terrain, "EnableBloodprints", D(1)},
        {terrain, "EnableFireprints", D(1)},
        {terrain, "EnableBloodprintsRelight", D(0)},
        {stats, "CreateOutputInfo", D(0)},
        {stats, "NumberOfFrames", D(-1)},
        {camera, "CameraFlipXAxis", D(0)},
        {camera, "CameraFlipYAxis", D(0)},
        {camera, "CameraMinHeight", F(4.0f)},
        {camera, "CameraMaxHeight", F(100.0f)},
        {camera, "CameraDefaultHeight", F(30.0f)},
        {camera, "CameraDefaultXDeploy", F(0.0f)},
        {camera, "CameraDefaultYDeploy", F(0.0f)},
        {camera, "CameraMinDistanceToCarrier", F(4.0f)},
        {camera, "CameraMaxDistanceToCarrier", F(100.0f)},
        {camera, "CameraMinLimitDistanceToCarrier", F(3.0f)},
        {camera, "CameraMaxLimitDistanceToCarrier", F(80.0f)},
        {camera, "CameraDefaultDistanceToCarrier", F(30.0f)},
        {camera, "NearClipDistance", F(2.0f)},
        {camera, "FarClipDistance", F(100.0f)},
        {camera, "CameraDefaultMinPitch", F(20.0f)},
        {camera, "CameraDefaultMaxPitch", F(80.0f)},
        {camera, "CameraBriefingMinDistanceToCarrier", F(4.0f)},
        {camera, "CameraBriefingMaxDistanceToCarrier", F(100.0f)},
        {camera, "CameraBriefingMinLimitDistanceToCarrier", F(3.0f)},
        {camera, "CameraBriefingMaxLimitDistanceToCarrier", F(80.0f)},
        {camera, "CameraBriefingMinPitch", F(30.0f)},
        {camera, "CameraBriefingMaxPitch", F(60.0f)},
        {camera, "CameraBorderScrollArea", D(5)},
        {camera, "CameraFrameSelectionSensetiveArea", D(20)},
        {camera, "CameraTerrainSensetiveArea", F(10.0f)},
        {camera, "CameraDefaultScrollSpeed", F(1.0f)},
        {camera, "CameraDefaultScrollPowerMouse", F(1.0f)},
        {camera, "CameraDefaultScrollPowerKeyboard", F(0.5f)},
        {camera, "CameraDefaultRotateSpeed", F(1.0f)},
        {camera, "CameraDefaultRotatePowerMouse", F(1.0f)},
        {camera, "CameraDefaultRotatePowerKeyboard", F(0.5f)},
        {camera, "CameraDefaultPitchSpeed", F(1.0f)},
        {camera, "CameraDefaultPitchPowerMouse", F(1.0f)},
        {camera, "CameraDefaultPitchPowerKeyboard", F(0.5f)},
        {camera, "CameraDefaultZoomSpeed", F(1.0f)},
        {camera, "CameraDefaultZoomPowerMouse", F(1.0f)},
        {camera, "CameraDefaultZoomPowerKeyboard", F(0.5f)},
        {game, "DefaultWindForce", F(0.4f)},
        {game, "DefaultTimeScale", D(60)},
        {game, "UseSWCursors", D(1)},
        {game, "SelectionType", D(0)},
        {game, "CornerSize", F(0.5f)},
        {game, "DrawVisibleOnly", D(1)},
        {game, "DrawPath", D(1)},
        {game, "DrawFlyingHP", D(1)},
        {game, "ShowTutorial", D(1)},
        {game, "Autosave", D(1)},
        {game, "ToolTip Time", F(0.5f)},
        {game, "SwitchFilters", D(1)},
        {game, "Font CharSet", S("english")},
        {game, "Keyboard Layout", D(1033)},
        {game, "ObjectsLightingCoeff", F(1.0f)},
        {game, "Hero Light R", D(255)},
        {game, "Hero Light G", D(236)},
        {game, "Hero Light B", D(170)},
        {game, "Hero Light Radius", D(10)},
        {game, "Quest Light R", D(200)},
        {game, "Quest Light G", D(255)},
        {game, "Quest Light B", D(255)},
        {game, "Quest Light Radius", D(10)},
        {game, "Difficulty Level", D(0)},
        {game, "DefaultMapName", S("none")},
        {game, "DefaultStreamingSound", S("none")},
        {game, "FogNightStartDistance", F(50.0f)},
        {game, "FogDayStartDistance", F(90.0f)},
        {"Network Settings", "Master Server Name", S("")},
    };
    // Adds six rows for each of four shortcuts, with names from "CameraShortcut 0 AxisX" to
    // "CameraShortcut 3 Pitch". The spaces around the number are part of the stored name.
    for (int i = 0; i < 4; ++i) {
        const std::string prefix = "CameraShortcut " + std::to_string(i) + " ";
        rows.push_back({camera, prefix + "AxisX", F(0.0f)});
        rows.push_back({camera, prefix + "AxisY", F(0.0f)});
        rows.push_back({camera, prefix + "AxisZ", F(1.0f)});
        rows.push_back({camera, prefix + "Angle", F(0.0f)});
        rows.push_back({camera, prefix + "Distance", F(30.0f)});
        rows.push_back({camera, prefix + "Pitch", F(45.0f)});
    }
    return rows;
}

// Gives the full key of a section, the same one that Load and Save reach when they are passed
// kSettingsKeyPath.
std::string Section(const char* name) {
    return std::string(kSettingsKeyPath) + "\\" + name;
}

class SettingsTest : public testing::Test {
protected:
    // Plants a value as if an earlier run had left it. A failed ASSERT leaves only this helper,
    // not the test that called it, so the test goes on after the failure is recorded.
    void Store(const char* section, const std::string& name, const SettingValue& value) {
        ASSERT_TRUE(store.Set(Section(section), name, value));
    }
    // Gives an empty optional when nothing is stored under the name, so a test that dereferences
    // the result has to check it first.
    std::optional<SettingValue> Stored(const char* section, const std::string& name) {
        return store.Get(Section(section), name);
    }
    // Starts from a new object each time, so a value that Load doesn't accept shows up as the
    // default and not as a leftover of an earlier load.
    CSettings Loaded() {
        CSettings settings;
        settings.Load(kSettingsKeyPath, path);
        return settings;
    }

    // The order of these three members matters: they are initialised from top to bottom, the path
    // needs the directory and the store needs the path. Destruction runs the other way, so the
    // store goes before its directory.
    testsupport::TempDir dir;
    std::string path = dir.file("settings.cfg");
    SettingsStore store{path};
};

TEST_F(SettingsTest, EmptyStoreKeepsEveryDefaultAndExitWritesEveryValue) {
    CSettings settings = Loaded();
    settings.Save(kSettingsKeyPath, path);
    const std::vector<Row> rows = DefaultRows();
    // The table has 118 rows and the shortcuts add 4 * 6 = 24. A setting added to the table
    // changes this number too.
    EXPECT_EQ(rows.size(), 142u);
    for (const Row& row : rows) {
        std::optional<SettingValue> value = Stored(row.section, row.name);
        // This has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(value.has_value()) << row.section << " / " << row.name;
        EXPECT_EQ(*value, row.value) << row.section << " / " << row.name;
    }
    // The light colours are held as fractions.
    EXPECT_FLOAT_EQ(settings.heroLightG, 236.0f / 255.0f);
    // The stored 0 means "not flipped", which the field holds as the factor 1.
    EXPECT_EQ(settings.cameraFlipX, 1.0f);
    EXPECT_EQ(settings.videoWidth, 800);
    EXPECT_EQ(settings.videoHeight, 600);
}

TEST_F(SettingsTest, StoredValuesReachTheFieldsAndGoBackUnchanged) {
    std::vector<Row> rows = DefaultRows();
    // Change every value to something else of the same type and store it.
    for (Row& row : rows) {
        // A DWord of 0 becomes 1 and any other becomes 2, which no default in the table uses, so
        // every row really changes. 7.25 has an exact binary form, so the floats can be compared
        // for equality. The resolution gets its own text because it must still parse as two
        // numbers.
        if (row.value.type == SettingValue::Type::DWord)
            row.value = D(static_cast<std::int32_t>(row.value.dword) == 0 ? 1 : 2);
        else if (row.value.type == SettingValue::Type::Binary)
            row.value = F(7.25f);
        else if (row.name == "VideoResolution")
            row.value = S("1280x1024");
        else
            row.value = S("changed\\");
        Store(row.section, row.name, row.value);
    }
    // The checks that follow sample the kinds of conversion: plain floats, an array element,
    // strings, a resolution split in two, a whole number held as a float and a flip held as a
    // factor.
    CSettings settings = Loaded();
    EXPECT_EQ(settings.lod1, 7.25f);
    EXPECT_EQ(settings.cameraShortcuts[3].pitch, 7.25f);
    EXPECT_EQ(settings.workPath, "changed\\");
    EXPECT_EQ(settings.masterServerName, "changed\\");
    EXPECT_EQ(settings.videoWidth, 1280);
    EXPECT_EQ(settings.heroLightRadius, 2.0f);
    EXPECT_EQ(settings.keyboardLayout, 2);
    EXPECT_EQ(settings.cameraFlipY, -1.0f);

    // Saving goes to a second, empty store. In the first one the planted values would still be
    // there, and a setting that Save forgot would pass unnoticed.
    testsupport::TempDir other;
    const std::string otherPath = other.file("settings.cfg");
    settings.Save(kSettingsKeyPath, otherPath);
    SettingsStore written(otherPath);
    for (const Row& row : rows) {
        std::optional<SettingValue> value = written.Get(Section(row.section), row.name);
        ASSERT_TRUE(value.has_value()) << row.name;
        // Flips are written back as 0 or 1.
        SettingValue expected = row.value;
        // rfind with position 0 can only match at the start, so this is a prefix test. The loop
        // above turned the flips' default of 0 into 1, so planted and expected values agree here;
        // CameraFlipsAreFactors covers numbers that come back different.
        if (row.name.rfind("CameraFlip", 0) == 0)
            expected = D(1);
        EXPECT_EQ(*value, expected) << row.section << " / " << row.name;
    }
}

// Pins down the resolution text: two positive numbers with a lowercase x between them. Spaces
// around the x are accepted and text after the second number is ignored, so "640x480x60" gives 640
// by 480. A text that fails leaves both fields alone, never just one: "1024x" keeps 800 and 600,
// not 1024 and 600. 99999999999 is refused because it is beyond the int range, which ends at
// 2147483647.
TEST_F(SettingsTest, VideoResolutionNeedsWidthXHeight) {
    struct Case {
        const char* text;
        int width;
        int height;
    } cases[] = {
        {"1024x768", 1024, 768},      {"1024", 800, 600},        {"640x480x60", 640, 480},
        {"x768", 800, 600},           {"1024x", 800, 600},       {"0x0", 800, 600},
        {"-5x100", 800, 600},         {"1600X1200", 800, 600},   {"", 800, 600},
        {"99999999999x10", 800, 600}, {"1280 x 960", 1280, 960},
    };
    for (const Case& c : cases) {
        Store("General Settings", "VideoResolution", S(c.text));
        CSettings settings = Loaded();
        EXPECT_EQ(settings.videoWidth, c.width) << c.text;
        EXPECT_EQ(settings.videoHeight, c.height) << c.text;
    }
}

// A stored colour of 0 to 255 is divided by 255 for the field and multiplied back by Save. The
// round trip must return the same whole number: if 236 / 255 * 255 came out just under 236 and was
// simply cut, 235 would be stored, and the colour would drift down with each load and save.
TEST_F(SettingsTest, LightColoursAreScaledBy255) {
    struct Case {
        std::int32_t stored;
        float field;
    } cases[] = {{236, 236.0f / 255.0f}, {0, 0.0f}, {1, 1.0f / 255.0f}, {128, 128.0f / 255.0f}, {255, 1.0f}};
    for (const Case& c : cases) {
        Store("Game Specific Settings", "Hero Light G", D(c.stored));
        Store("Game Specific Settings", "Quest Light B", D(c.stored));
        CSettings settings = Loaded();
        EXPECT_FLOAT_EQ(settings.heroLightG, c.field) << c.stored;
        EXPECT_FLOAT_EQ(settings.questLightB, c.field) << c.stored;
        settings.Save(kSettingsKeyPath, path);
        // An empty optional never equals a value, so a setting that is missing altogether fails
        // here too.
        EXPECT_EQ(Stored("Game Specific Settings", "Hero Light G"), D(c.stored));
        EXPECT_EQ(Stored("Game Specific Settings", "Quest Light B"), D(c.stored));
    }
}

// Radii are floats in the object but DWords in the store. Save cuts the fraction and does not
// round: 7.9 is written as 7.
TEST_F(SettingsTest, LightRadiiAreWholeNumbers) {
    Store("Game Specific Settings", "Hero Light Radius", D(12));
    CSettings settings = Loaded();
    EXPECT_EQ(settings.heroLightRadius, 12.0f);
    settings.questLightRadius = 7.9f;
    settings.Save(kSettingsKeyPath, path);
    EXPECT_EQ(Stored("Game Specific Settings", "Quest Light Radius"), D(7));
}

// Any stored number but 0 loads as -1 and 0 loads as 1, so the field can be used as a multiplier.
// Save turns the factor back into 1 or 0, and the original number is lost: 5 loads as -1 and is
// written as 1.
TEST_F(SettingsTest, CameraFlipsAreFactors) {
    struct Case {
        std::int32_t stored;
        float factor;
        std::int32_t written;
    } cases[] = {{5, -1.0f, 1}, {1, -1.0f, 1}, {0, 1.0f, 0}, {-1, -1.0f, 1}};
    for (const Case& c : cases) {
        Store("Camera Settings", "CameraFlipXAxis", D(c.stored));
        CSettings settings = Loaded();
        EXPECT_EQ(settings.cameraFlipX, c.factor) << c.stored;
        // The Y flip is never planted. On the first pass it is absent; the Save below then writes
        // it as 0, which loads as 1 again on later passes.
        EXPECT_EQ(settings.cameraFlipY, 1.0f);
        settings.Save(kSettingsKeyPath, path);
        EXPECT_EQ(Stored("Camera Settings", "CameraFlipXAxis"), D(c.written)) << c.stored;
    }
}

// One stored number fills two fields, and Save takes chosenDifficulty. If it took
// difficultyInForce, the temporary 0 would replace the player's 2 in the store.
TEST_F(SettingsTest, DifficultyFillsBothAndTheChosenOneIsSaved) {
    Store("Game Specific Settings", "Difficulty Level", D(2));
    CSettings settings = Loaded();
    EXPECT_EQ(settings.difficultyInForce, 2);
    EXPECT_EQ(settings.chosenDifficulty, 2);
    // A network game plays at 0 for a while.
    settings.difficultyInForce = 0;
    settings.Save(kSettingsKeyPath, path);
    EXPECT_EQ(Stored("Game Specific Settings", "Difficulty Level"), D(2));
}

// A value of the wrong type counts as missing: it is neither converted nor allowed to disturb the
// field. Save then replaces it with the field's value in the proper type, so a DWord 7 under LOD1
// leaves the field at 40 and becomes the four bytes of 40.0f.
TEST_F(SettingsTest, MistypedValueKeepsTheFieldAndIsRewrittenWithItsType) {
    struct Case {
        const char* section;
        const char* name;
        SettingValue wrong;
        SettingValue rewritten;
    } cases[] = {
        {"Terrain Settings", "LOD1", D(7), F(40.0f)},
        {"General Settings", "Audio", S("0"), D(1)},
        {"General Settings", "Gamma", S("0.5"), F(0.0f)},
        {"Path Settings", "Work path", D(3), S(".\\")},
        {"Camera Settings", "CameraFlipXAxis", F(1.0f), D(0)},
        {"Game Specific Settings", "Hero Light G", F(0.5f), D(236)},
        {"General Settings", "VideoResolution", D(1024), S("800x600")},
        {"Terrain Settings", "LOD2", F(1.0f), F(1.0f)}, // right type, kept
    };
    for (const Case& c : cases)
        Store(c.section, c.name, c.wrong);
    // One load serves all the cases, which works because each names a different setting.
    CSettings settings = Loaded();
    EXPECT_EQ(settings.lod1, 40.0f);
    EXPECT_EQ(settings.audio, 1);
    EXPECT_EQ(settings.workPath, ".\\");
    EXPECT_EQ(settings.cameraFlipX, 1.0f);
    EXPECT_EQ(settings.lod2, 1.0f);
    settings.Save(kSettingsKeyPath, path);
    for (const Case& c : cases)
        EXPECT_EQ(Stored(c.section, c.name), c.rewritten) << c.name;
}

// Load uses the value already in the field as the fallback, not the built-in default, so calling
// it on a changed object with an empty store keeps the changes. The fallback passes through the
// stored form, which can cost precision: 0.5 * 255 = 127.5 is cut to 127 and comes back as about
// 0.498. The flip survives exactly, as -1 goes to 1 and back to -1.
TEST_F(SettingsTest, MissingValuesKeepTheCurrentFields) {
    CSettings settings;
    settings.audio = 0;
    settings.lod1 = 12.5f;
    settings.defaultMapName = "island";
    settings.videoWidth = 1024;
    settings.heroLightB = 0.5f;
    settings.cameraFlipY = -1.0f;
    settings.joystick = 3; // read with 0 whatever the field holds
    settings.Load(kSettingsKeyPath, path);
    EXPECT_EQ(settings.audio, 0);
    EXPECT_EQ(settings.lod1, 12.5f);
    EXPECT_EQ(settings.defaultMapName, "island");
    EXPECT_EQ(settings.videoWidth, 1024);
    EXPECT_FLOAT_EQ(settings.heroLightB, 127.0f / 255.0f); // offered as 127
    EXPECT_EQ(settings.cameraFlipY, -1.0f);
    EXPECT_EQ(settings.joystick, 0);
}

// The sections hang below whatever base key is passed in. Both lookups read the same file, so the
// first comes back empty because of the key and not because of the path.
TEST_F(SettingsTest, SectionsLiveUnderTheGamesKey) {
    CSettings settings;
    settings.fontCharSet = "russian";
    settings.Save("Software\\Other", path);
    EXPECT_FALSE(Stored("Game Specific Settings", "Font CharSet").has_value());
    EXPECT_EQ(store.Get("Software\\Other\\Game Specific Settings", "Font CharSet"), S("russian"));
}

// A plain TEST, as no store is needed; its suite has its own name because GoogleTest doesn't allow
// TEST and TEST_F to share one. The object is shared by the whole process, so a test that changed
// it would have to restore it for this one to pass.
TEST(Settings, GlobalObjectStartsWithTheDefaults) {
    EXPECT_EQ(&GetSettings(), &GetSettings());
    EXPECT_EQ(GetSettings().resourcesPath, ".\\res\\");
    EXPECT_EQ(GetSettings().numberOfFrames, -1);
}

} // namespace
