// The options screen's table of settings: which setting each row shows, on
// which tab and row, and how a row's value and the setting convert.
//
// Conversions round once: products are formed in double from the
// single-precision factors and rounded once to float, rows are read back
// with round-to-nearest, so a value written reads back as the same row.
// The settings file is user-editable, so a value read saturates (NaN gives
// 0) and clamps to the slider's range.
#pragma once

#include <array>
#include <cstdint>

class CSettings;

struct OptionDef {
    int id;
    const char* name;
    // 0 slider, 1 two-way choice.
    int kind;
    // Highest slider position; 2 for choices.
    int range;
    int group;
    int row;
};

namespace options {

constexpr int kOptionCount = 26;
constexpr int kGroupCount = 11;
constexpr int kRowsPerGroup = 14;
constexpr int kSlider = 0;
constexpr int kChoice = 1;

enum OptionId {
    kVolumeSfx = 0,
    kVolumeStream = 1,
    kVolumeVoice = 2,
    kPowerKeyboard = 3,
    kPowerMouse = 4,
    kScrollBorder = 5,
    kRubberSelect = 6,
    kShadowUnits = 7,
    kShadowBuildings = 8,
    kShadowFlora = 9,
    kBrightness = 14,
    kContrast = 15,
    kGamma = 16,
    kTooltipTime = 20,
    kCameraReverseX = 22,
    kCameraReverseY = 23,
    kReverseStereo = 24,
    kDifficulty = 25,
};

extern const std::array<OptionDef, kOptionCount> kOptionTable;
extern const std::array<const char*, kGroupCount> kGroupNames;

// The row's value from its setting.
std::int32_t ReadOption(const OptionDef& option, const CSettings& settings);
// The row's value into its setting(s); the difficulty only outside network games.
void WriteOption(const OptionDef& option, std::int32_t value, CSettings& settings, bool networkGame);

// A float setting as a row: NaN 0, round to nearest, clamped to 0 ... range.
std::int32_t RowFromFloat(double value, int range);
// A slider value in -1 ... 1 (brightness, contrast, gamma) from its row.
float GammaPart(std::int32_t row);

// The rows' values as read when the screen opened and as the player left
// them. Only rows the player changed are written back, so a setting the
// sliders cannot show (a frame-selection area of 5, four unequal camera
// powers) stays as it was.
struct OptionValues {
    std::array<std::int32_t, kOptionCount> read{};
    std::array<std::int32_t, kOptionCount> current{};

    void Read(const CSettings& settings);
    void Apply(CSettings& settings, bool networkGame) const;
};

} // namespace options
