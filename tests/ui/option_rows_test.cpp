// The options screen's rows and settings: every conversion both ways, the
// read-back of every position, rows left alone keeping their settings bit
// for bit, edited settings files, and the difficulty in network games.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "services/settings.h"
#include "ui/screens/option_rows.h"

namespace {

using namespace options;

// Checks the table of options and the conversions between a row's whole-number position and the
// stored settings. ReadOption and WriteOption are tried one option at a time on a fresh settings
// object, for exact values, round trips and out-of-range input. OptionValues is tried as the
// screen uses it: Read loads the positions, the test edits `current`, and Apply writes back the
// rows that differ. Options are looked up by using the id as the table index, which the first test
// verifies.
const OptionDef& Option(int id) {
    return kOptionTable[static_cast<std::size_t>(id)];
}

// Compares floats by representation, so a value that is merely close, or a zero of the other sign,
// does not pass as equal.
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(OptionTable, IdsTabsAndRowsAreUniqueAndInRange) {
    bool used[kGroupCount][kRowsPerGroup] = {};
    for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
        const OptionDef& o = kOptionTable[i];
        EXPECT_EQ(o.id, static_cast<int>(i));
        // Group and row are asserted rather than expected because they index `used` below; a value
        // out of range has to stop the test first.
        ASSERT_GE(o.group, 0);
        ASSERT_LT(o.group, kGroupCount);
        ASSERT_GE(o.row, 0);
        ASSERT_LT(o.row, kRowsPerGroup);
        EXPECT_FALSE(used[o.group][o.row]) << o.name;
        used[o.group][o.row] = true;
        // A range of 2 and the choice kind go together, both ways: for a choice the range counts
        // its two positions, while for a slider it is the highest position.
        EXPECT_EQ(o.kind == kChoice, o.range == 2) << o.name;
    }
}

TEST(OptionConversions, EachOptionReadsAndWritesItsSettings) {
    CSettings s;
    s.audioSfx = 40;
    s.audioStreaming = 41;
    s.audioSpeech = 42;
    s.cameraDefaultScrollPowerKeyboard = 0.5f;
    s.cameraDefaultScrollPowerMouse = 1.5f;
    s.cameraBorderScrollArea = 7;
    s.cameraFrameSelectionSensitiveArea = 30;
    s.unitShadow = 1;
    s.buildingShadow = 0;
    s.brightness = -0.5f;
    s.contrast = 0.5f;
    s.gamma = 0.0f;
    s.toolTipTime = 1.3f;
    s.cameraFlipX = -1.0f;
    s.cameraFlipY = 1.0f;
    s.reverseStereo = 1;
    s.difficultyInForce = 1;
    s.chosenDifficulty = 0;
    // Powers run from 0 to 2 over 100 positions, so 0.5 reads as 25; brightness runs from -1 to 1,
    // so -0.5 reads as 25 too. The selection area goes in tens, 30 to 3, and the tooltip time in
    // quarters, 1.3 to 5. A flip of -1 reads as 1, reversed.
    const std::vector<std::pair<int, int>> reads = {{0, 40}, {1, 41}, {2, 42}, {3, 25},  {4, 75},  {5, 7},
                                                    {6, 3},  {7, 1},  {8, 0},  {14, 25}, {15, 75}, {16, 50},
                                                    {20, 5}, {22, 1}, {23, 0}, {24, 1},  {25, 1}};
    for (const auto& [id, row] : reads)
        EXPECT_EQ(ReadOption(Option(id), s), row) << Option(id).name;

    CSettings w;
    // One slider writes four settings: scroll, rotate, pitch and zoom. Position 60 must give
    // exactly 1.1999999, a different float from 1.2f, hence the comparison by bits.
    WriteOption(Option(kPowerMouse), 60, w, false);
    for (float v : {w.cameraDefaultScrollPowerMouse, w.cameraDefaultRotatePowerMouse,
                    w.cameraDefaultPitchPowerMouse, w.cameraDefaultZoomPowerMouse})
        EXPECT_EQ(Bits(v), Bits(1.1999999f));
    WriteOption(Option(kPowerKeyboard), 50, w, false);
    for (float v : {w.cameraDefaultScrollPowerKeyboard, w.cameraDefaultRotatePowerKeyboard,
                    w.cameraDefaultPitchPowerKeyboard, w.cameraDefaultZoomPowerKeyboard})
        EXPECT_EQ(v, 1.0f);
    WriteOption(Option(kRubberSelect), 4, w, false);
    EXPECT_EQ(w.cameraFrameSelectionSensitiveArea, 40);
    WriteOption(Option(kTooltipTime), 5, w, false);
    EXPECT_EQ(w.toolTipTime, 1.25f);
    WriteOption(Option(kCameraReverseY), 1, w, false);
    EXPECT_EQ(w.cameraFlipY, -1.0f);
    WriteOption(Option(kCameraReverseY), 0, w, false);
    EXPECT_EQ(w.cameraFlipY, 1.0f);
    WriteOption(Option(kVolumeVoice), 33, w, false);
    EXPECT_EQ(w.audioSpeech, 33);
    WriteOption(Option(13), 0, w, false);
    EXPECT_EQ(w.drawPath, 0);

    // Brightness: the written values and what they read back as.
    const std::vector<std::pair<int, float>> gamma = {
        {0, -1.0f}, {25, -0.5f}, {50, -2.2351742e-08f}, {100, 0.99999994f}};
    for (const auto& [row, value] : gamma) {
        CSettings b;
        WriteOption(Option(kBrightness), row, b, false);
        EXPECT_EQ(Bits(b.brightness), Bits(value)) << row;
        EXPECT_EQ(ReadOption(Option(kBrightness), b), row);
    }
}

TEST(OptionConversions, EveryPositionReadsBackAsItself) {
    for (const OptionDef& o : kOptionTable) {
        // A choice has only positions 0 and 1, although its range is 2; a slider includes its
        // range as the top position.
        const int top = o.kind == kChoice ? 1 : o.range;
        for (int v = 0; v <= top; ++v) {
            CSettings s;
            WriteOption(o, v, s, false);
            EXPECT_EQ(ReadOption(o, s), v) << o.name << " at " << v;
            // And once more: nothing drifts across repeated OKs.
            WriteOption(o, ReadOption(o, s), s, false);
            EXPECT_EQ(ReadOption(o, s), v) << o.name << " at " << v;
        }
    }
}

TEST(OptionConversions, EditedSettingsSaturateToTheSlider) {
    struct Case {
        const char* what;
        void (*set)(CSettings&);
        int id;
        int row;
    };
    // Values below the scale, and NaN, read as position 0; values above it, infinity included,
    // read as the top one, which is 100 for volumes and powers but 10 for the frame area. A choice
    // treats 2 as on.
    const Case cases[] = {
        {"NaN brightness", [](CSettings& s) { s.brightness = std::numeric_limits<float>::quiet_NaN(); }, 14,
         0},
        {"brightness 7", [](CSettings& s) { s.brightness = 7.0f; }, 14, 100},
        {"contrast -3", [](CSettings& s) { s.contrast = -3.0f; }, 15, 0},
        {"infinite mouse power",
         [](CSettings& s) { s.cameraDefaultScrollPowerMouse = std::numeric_limits<float>::infinity(); }, 4,
         100},
        {"huge keyboard power", [](CSettings& s) { s.cameraDefaultScrollPowerKeyboard = 1e30f; }, 3, 100},
        {"negative tooltip", [](CSettings& s) { s.toolTipTime = -1.0f; }, 20, 0},
        {"NaN tooltip", [](CSettings& s) { s.toolTipTime = std::numeric_limits<float>::quiet_NaN(); }, 20, 0},
        {"volume 150", [](CSettings& s) { s.audioSfx = 150; }, 0, 100},
        {"volume -5", [](CSettings& s) { s.audioSfx = -5; }, 0, 0},
        {"frame area 500", [](CSettings& s) { s.cameraFrameSelectionSensitiveArea = 500; }, 6, 10},
        {"shadow 2", [](CSettings& s) { s.unitShadow = 2; }, 7, 1},
    };
    for (const Case& c : cases) {
        CSettings s;
        c.set(s);
        EXPECT_EQ(ReadOption(Option(c.id), s), c.row) << c.what;
    }
}

TEST(OptionValues, OnlyChangedRowsAreWrittenBitForBit) {
    CSettings s;
    // 5 reads as position 0, and writing position 0 back would turn it into 0. The same goes for
    // the unequal powers, which one slider position would make equal, so an untouched row must not
    // be written at all.
    s.cameraFrameSelectionSensitiveArea = 5; // off the slider's grid
    s.cameraDefaultScrollPowerMouse = 0.61f;
    s.cameraDefaultRotatePowerMouse = 0.9f; // four unequal powers
    s.cameraDefaultPitchPowerMouse = 1.7f;
    s.cameraDefaultZoomPowerMouse = 0.3f;
    s.brightness = 0.123f;
    s.toolTipTime = 1.3f;
    s.audioSfx = 150;
    const CSettings before = s;
    OptionValues values;
    values.Read(s);
    EXPECT_EQ(values.current[kRubberSelect], 0);
    values.Apply(s, false); // OK without a change
    EXPECT_EQ(s.cameraFrameSelectionSensitiveArea, 5);
    EXPECT_EQ(Bits(s.cameraDefaultRotatePowerMouse), Bits(before.cameraDefaultRotatePowerMouse));
    EXPECT_EQ(Bits(s.cameraDefaultZoomPowerMouse), Bits(before.cameraDefaultZoomPowerMouse));
    EXPECT_EQ(Bits(s.brightness), Bits(before.brightness));
    EXPECT_EQ(Bits(s.toolTipTime), Bits(before.toolTipTime));
    // The slider can show no more than 100 for this volume, but the stored 150 survives because
    // the row was not moved.
    EXPECT_EQ(s.audioSfx, 150);

    // Moving one row writes that row alone; the off-grid area and the unequal powers still keep
    // their values.
    values.current[kVolumeSfx] = 20;
    values.Apply(s, false);
    EXPECT_EQ(s.audioSfx, 20);
    EXPECT_EQ(s.cameraFrameSelectionSensitiveArea, 5);
    EXPECT_EQ(Bits(s.cameraDefaultPitchPowerMouse), Bits(before.cameraDefaultPitchPowerMouse));
}

TEST(OptionValues, DifficultyChangesOnlyOutsideNetworkGames) {
    CSettings s;
    s.difficultyInForce = 0;
    s.chosenDifficulty = 0;
    OptionValues values;
    values.Read(s);
    values.current[kDifficulty] = 1;
    // The flag marks a network game: the changed difficulty is held back from both settings. The
    // row still counts as changed afterwards, so the next Apply, outside a network game, writes
    // both without a new edit.
    values.Apply(s, true);
    EXPECT_EQ(s.difficultyInForce, 0);
    EXPECT_EQ(s.chosenDifficulty, 0);
    values.Apply(s, false);
    EXPECT_EQ(s.difficultyInForce, 1);
    EXPECT_EQ(s.chosenDifficulty, 1);
}

} // namespace
